/*
 * Builds a frameless window with five program-wide texts and uncovers it from the bottom up. The
 * constructor copies g_alarmTexts, so later changes to the array do not reach an open window, then
 * makes the child widgets, sets the place and wires the animation. Callers need Show() rather than
 * show(), since it starts the animation that drives the mask. The mouse handlers share dragging_
 * and drag_offset_, set on press and used on move.
 */
#include "corvane/messages/alarm_popup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>

#include "corvane/controls/png_button.h"
#include "corvane/controls/skin_image.h"
#include "corvane/lang/lang_table.h"

namespace corvane::messages {

std::array<QString, kAlarmTextCount> g_alarmTexts;

namespace {

constexpr int kPictureBitmap = 240;

// The parent owns the label. Plain text is forced because QLabel would otherwise guess the format
// and render a message that looks like HTML as markup.
QLabel* MakeLine(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setGeometry(place);
    return label;
}

}  // namespace

AlarmPopup::AlarmPopup(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint), texts_(g_alarmTexts) {
    setObjectName(QStringLiteral("alarmPopup"));
    // "报警消息!" in Chinese; the language's own text in another.
    setWindowTitle(lang::GetLangText("AlarmPopup.Title"));
    // Closing destroys the object, so it must be made with new, and a pointer kept elsewhere
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    picture_ = controls::LoadProgramBitmap(kPictureBitmap);

    // Text 1, 2, 3 and 5 are single lines; text 4 may run long and scrolls.
    MakeLine(this, "alarmText1", texts_[0], QRect(10, 34, 260, 16));
    MakeLine(this, "alarmText2", texts_[1], QRect(10, 52, 260, 16));
    MakeLine(this, "alarmText3", texts_[2], QRect(10, 70, 260, 16));
    auto* text4 = new QPlainTextEdit(texts_[3], this);
    text4->setObjectName(QStringLiteral("alarmText4"));
    // The keyboard reaches it (it scrolls): a screen reader names it.
    text4->setAccessibleName(lang::GetLangText("SETALL.AlarmInfo"));
    text4->setReadOnly(true);
    text4->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text4->setFrameShape(QFrame::NoFrame);
    text4->setStyleSheet(QStringLiteral("background: transparent;"));
    text4->setGeometry(10, 88, 260, 34);
    MakeLine(this, "alarmText5", texts_[4], QRect(10, 124, 200, 16));
    QLabel* mark = MakeLine(this, "alarmMark", QStringLiteral("3"), QRect(220, 124, 20, 16));
    mark->hide();

    close_ = new controls::PngButton(this);
    close_->setObjectName(QStringLiteral("alarmPopupClose"));
    close_->LoadSkinPng("\\login\\close.png");
    close_->SetAccessibleKey("AlarmPopup.Close");
    close_->move(kWidth - close_->width() - 4, 4);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    const QScreen* screen = QGuiApplication::primaryScreen();
    setGeometry(PlaceIn(screen ? screen->availableGeometry() : QRect(0, 0, kWidth, kHeight)));

    // The window keeps its place and shows from its bottom edge upwards.
    slide_.setStartValue(0);
    slide_.setEndValue(kHeight);
    slide_.setDuration(kSlideMs);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const int shown = value.toInt();
        // At a value of 50 the mask is rows 96 to 145, the lowest 50. One row is kept at the start
        // because an empty region would remove the mask and show the whole window.
        setMask(QRegion(0, kHeight - shown, kWidth, std::max(shown, 1)));
    });
    connect(&slide_, &QVariantAnimation::finished, this, [this] { clearMask(); });
}

QRect AlarmPopup::PlaceIn(const QRect& work_area) {
    // A work area of 1920 by 1040 at 0,0 gives x = 1920 - 3 - 280 = 1637 and y = 1040 - 2 - 146 =
    // 892.
    return QRect(work_area.x() + work_area.width() - kRightInset - kWidth,
                 work_area.y() + work_area.height() - kBottomInset - kHeight, kWidth, kHeight);
}

void AlarmPopup::Show() {
    // Cut to the bottom row before show(), or the full window could flash up ahead of the first
    // animation step.
    setMask(QRegion(0, kHeight - 1, kWidth, 1));
    show();
    slide_.start();
}

void AlarmPopup::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (!picture_.isNull()) painter.drawImage(rect(), picture_);
}

void AlarmPopup::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && kDragStrip.contains(at)) {
        dragging_ = true;
        drag_offset_ = at;
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void AlarmPopup::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        // Keeps the pressed point under the pointer: pressed at 20,10 and now at 1000,500 on the
        // screen, the window goes to 980,490.
        move(event->globalPosition().toPoint() - drag_offset_);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void AlarmPopup::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

}  // namespace corvane::messages
