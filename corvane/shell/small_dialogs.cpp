/*
 * Builds the shell's small windows in code and supplies the title and icon that go with the About
 * box. The hint chooses its picture by the stored language type, takes the picture's size and
 * places its buttons by arithmetic; OK messages the main window and then closes, cancel only
 * closes. The About box leaves its placing to Qt layouts.
 */
#include "corvane/shell/small_dialogs.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "corvane/controls/png_button.h"
#include "corvane/controls/skin_image.h"
#include "corvane/lang/lang_table.h"
#include "platform/ui/messages.h"

namespace corvane::shell {
namespace {

using lang::GetLangText;

const QColor kHintBackground(220, 244, 239);
// The hint's size when its picture is missing.
constexpr QSize kHintDefaultSize(420, 260);
constexpr int kHintButtonMargin = 16;
constexpr int kHintButtonGap = 12;
// [Lan] type when user.xin has none: neither language, so no picture.
constexpr int kLanTypeUnset = 100;

constexpr int kProgramIconBitmap = 146;
constexpr char kProgramName[] = "Corvane";
// Shown only when the application object carries no version.
constexpr char kProgramVersion[] = "1.0";
constexpr char kProgramYear[] = "2026";

}  // namespace

CFirstLoginDialog::CFirstLoginDialog(QWidget* main_window)
    : QDialog(main_window),
      main_window_(main_window),
      ok_button_(new controls::PngButton(this)),
      cancel_button_(new controls::PngButton(this)),
      hint_label_(new QLabel(this)) {
    setObjectName(QStringLiteral("firstLoginHint"));
    // Closing also deletes the dialog, so it must be created with new and not touched after it
    // closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // With no stored type this asks for 100, gets an empty name back and leaves picture_ null.
    const QString picture = HintPictureFor(lang::ReadLanType(kLanTypeUnset));
    if (!picture.isEmpty()) picture_ = controls::LoadSkinImage(picture.toStdString());
    hint_label_->setTextFormat(Qt::PlainText);
    hint_label_->hide();
    hint_label_->setText(GetLangText("FirstDlg.TiShi"));
    ok_button_->setObjectName(QStringLiteral("okButton"));
    cancel_button_->setObjectName(QStringLiteral("cancelButton"));
    ok_button_->LoadSkinPng("\\login\\sure.png");
    cancel_button_->LoadSkinPng("\\login\\quxiao.png");
    ok_button_->SetLangText("TabLanDlg.FOFconfirm");
    cancel_button_->SetLangText("LocalSet.BEScancel");
    setWindowTitle(GetLangText("FirstDlg.Title"));
    // The size must be fixed before the placing below, which reads width(), height() and rect().
    setFixedSize(picture_.isNull() ? kHintDefaultSize : picture_.size());
    // The buttons sit in the picture's lower right corner.
    const int top = height() - kHintButtonMargin - ok_button_->height();
    // Placed from the right edge inwards: in a 420 wide hint with 80 wide buttons, cancel starts
    // at 420 - 16 - 80 = 324 and OK at 324 - 12 - 80 = 232.
    cancel_button_->move(width() - kHintButtonMargin - cancel_button_->width(), top);
    ok_button_->move(cancel_button_->x() - kHintButtonGap - ok_button_->width(), top);
    if (main_window) move(main_window->window()->geometry().center() - rect().center());
    connect(ok_button_, &QPushButton::clicked, this, &CFirstLoginDialog::OnOk);
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::close);
}

QString CFirstLoginDialog::HintPictureFor(int lan_type) {
    if (lan_type == lang::kLanTypeChinese) return QStringLiteral("\\MSDHtml\\NullTiShi.bmp");
    if (lan_type == lang::kLanTypeEnglish) return QStringLiteral("\\MSDHtml\\EnNullTiShi.bmp");
    return {};
}

// The fill comes first, so the background shows wherever the picture is missing or transparent.
void CFirstLoginDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kHintBackground);
    if (!picture_.isNull()) painter.drawImage(QPoint(0, 0), picture_);
}

// A main window already destroyed reads as null through the QPointer, and then the hint just
// closes.
void CFirstLoginDialog::OnOk() {
    // The settings page opens on its device tab, where devices are added.
    if (main_window_) platform::ui::send(main_window_, platform::ui::Message::kShowSettingsPage);
    close();
}

QString AboutTitle() {
    QString title = GetLangText("CorvaneDlg.About");
    // "(&A)" has to go before the single '&', or "(A)" would stay behind: "About Corvane (&A)..."
    // becomes "About Corvane " and trimming drops the last space.
    title.remove(QStringLiteral("(&A)")).remove(QStringLiteral("...")).remove(QChar('&'));
    return title.trimmed();
}

// QPixmap needs the GUI application object, so call this only once that exists; a null image gives
// an empty icon.
QIcon ProgramIcon() {
    return QIcon(QPixmap::fromImage(controls::LoadProgramBitmap(kProgramIconBitmap)));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(AboutTitle());
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("programIcon"));
    const QImage program_icon = controls::LoadProgramBitmap(kProgramIconBitmap);
    // Scaling keeps the proportions, so a 64x32 image becomes 48x24; without an image the label
    // stays blank.
    if (!program_icon.isNull())
        icon->setPixmap(QPixmap::fromImage(
            program_icon.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    const QString version = QCoreApplication::applicationVersion().isEmpty()
                                ? QString::fromLatin1(kProgramVersion)
                                : QCoreApplication::applicationVersion();
    auto* name =
        new QLabel(QStringLiteral("%1 %2").arg(QString::fromLatin1(kProgramName), version), this);
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("programNameLine"));
    auto* year =
        new QLabel(QStringLiteral("Copyright (C) %1").arg(QString::fromLatin1(kProgramYear)), this);
    year->setTextFormat(Qt::PlainText);
    year->setObjectName(QStringLiteral("programYearLine"));
    auto* ok = new QPushButton(GetLangText("TabLanDlg.FOFconfirm"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(year);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(texts, 1);
    top->addWidget(ok, 0, Qt::AlignTop);
    // The dialog takes ownership of the row and the column nested in it here.
    setLayout(top);
}

CNoOpenDlg::CNoOpenDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("blankPanel"));
    // Only a starting size; the owner can still resize the panel.
    resize(kPanelSize);
}

}  // namespace corvane::shell
