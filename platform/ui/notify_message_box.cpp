#include "platform/ui/notify_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QString>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/base/debug.h"
#include "platform/ui/frameless_place.h"
#include "platform/ui/gui_call.h"
#include "platform/ui/message_box_title.h"

namespace platform::ui {
namespace {

QMessageBox::Icon icon_of(NoticeIcon icon) {
    switch (icon) {
        case NoticeIcon::kNone:
            return QMessageBox::NoIcon;
        case NoticeIcon::kInformation:
            return QMessageBox::Information;
        case NoticeIcon::kWarning:
            return QMessageBox::Warning;
        case NoticeIcon::kError:
            return QMessageBox::Critical;
        case NoticeIcon::kQuestion:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons buttons_of(NoticeButtons buttons) {
    switch (buttons) {
        case NoticeButtons::kOk:
            return QMessageBox::Ok;
        case NoticeButtons::kOkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case NoticeButtons::kYesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case NoticeButtons::kYesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton button_of(NoticeAnswer answer) {
    switch (answer) {
        case NoticeAnswer::kOk:
            return QMessageBox::Ok;
        case NoticeAnswer::kCancel:
            return QMessageBox::Cancel;
        case NoticeAnswer::kYes:
            return QMessageBox::Yes;
        case NoticeAnswer::kNo:
            return QMessageBox::No;
        case NoticeAnswer::kNone:
            break;
    }
    return QMessageBox::NoButton;
}

std::mutex& words_mutex() {
    static std::mutex mutex;
    return mutex;
}

BoxWords& words_in_place() {
    static BoxWords words;
    return words;
}

// The window a box belongs to: its parent's, else the one the person works
// in (the active modal dialog, else the active window).
QWidget* owner_of(QWidget* parent) {
    if (parent) return parent->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    // The window with the focus, before Qt has named it the active one.
    const QWindow* focus = QGuiApplication::focusWindow();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (focus && top->windowHandle() == focus) return top;
    return nullptr;
}

// The box's own frame: a border in the accent, the width of this.
constexpr int kFrameWidth = 1;

// A box without the window manager's frame, whose buttons would offer to
// minimise or maximise it: a border and a title row of its own (see
// message_box_title.h). It places itself over the middle of its owner once
// it knows its size (Qt sizes a message box as it shows), inside the
// owner's screen.
class FramedMessageBox final : public QMessageBox {
public:
    FramedMessageBox(Icon icon, const QString& title, QWidget* owner, const QString& close_word)
        : QMessageBox(icon, title, QString(), NoButton, owner,
                      Qt::Dialog | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint),
          title_row_(new BoxTitleRow(this, close_word)) {
        KeepRoomForTheTitleRow();
    }

protected:
    void showEvent(QShowEvent* event) override {
        KeepRoomForTheTitleRow();
        QMessageBox::showEvent(event);
        // Never narrower than its title needs.
        const int title_width = title_row_->minimumSizeHint().width() + 2 * kFrameWidth;
        if (width() < title_width) setFixedSize(title_width, height());
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        const QScreen* screen =
            owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const QPoint centre = owner ? owner->geometry().center() : area.center();
        QRect place(QPoint(0, 0), size());
        place.moveCenter(centre);
        if (!area.isEmpty()) {
            place.moveRight(std::min(place.right(), area.right()));
            place.moveBottom(std::min(place.bottom(), area.bottom()));
            place.moveLeft(std::max(place.left(), area.left()));
            place.moveTop(std::max(place.top(), area.top()));
        }
        move(place.topLeft());
        place_.Shown(*this);
    }

    bool event(QEvent* event) override {
        place_.Event(*this, *event);
        return QMessageBox::event(event);
    }

    void resizeEvent(QResizeEvent* event) override {
        QMessageBox::resizeEvent(event);
        title_row_->setGeometry(kFrameWidth, kFrameWidth, width() - 2 * kFrameWidth,
                                title_row_->sizeHint().height());
    }

    void paintEvent(QPaintEvent* event) override {
        QMessageBox::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    void changeEvent(QEvent* event) override {
        QMessageBox::changeEvent(event);
        if (event->type() == QEvent::WindowTitleChange) title_row_->update();
    }

private:
    // The box's layout (which Qt makes again as the box changes) lies
    // inside the border, below the title row.
    void KeepRoomForTheTitleRow() {
        setContentsMargins(kFrameWidth, kFrameWidth + title_row_->sizeHint().height(), kFrameWidth,
                           kFrameWidth);
    }

    BoxTitleRow* title_row_;
    FramelessPlace place_;
};

constexpr int kMinTextWidth = 240;

// A flat round sign for the box's kind, in the application's accent for
// information and questions, amber for warnings and red for errors (the
// client's look's colours), in place of the style's old pictures.
QPixmap sign_of(NoticeIcon icon, const QPalette& palette, qreal ratio) {
    QChar mark;
    QColor fill = palette.color(QPalette::Highlight);
    switch (icon) {
        case NoticeIcon::kNone:
            return {};
        case NoticeIcon::kInformation:
            mark = QLatin1Char('i');
            break;
        case NoticeIcon::kQuestion:
            mark = QLatin1Char('?');
            break;
        case NoticeIcon::kWarning:
            mark = QLatin1Char('!');
            fill = QColor(232, 160, 32);
            break;
        case NoticeIcon::kError:
            mark = QChar(0x00D7);  // ×
            fill = QColor(196, 43, 28);
            break;
    }
    constexpr int kSignPixels = 36;
    QPixmap sign(QSize(kSignPixels, kSignPixels) * ratio);
    sign.setDevicePixelRatio(ratio);
    sign.fill(Qt::transparent);
    QPainter painter(&sign);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(2, 2, kSignPixels - 4, kSignPixels - 4));
    QFont font = QApplication::font();
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, kSignPixels, kSignPixels), Qt::AlignCenter, QString(mark));
    return sign;
}

void name_button(QMessageBox& box, QMessageBox::StandardButton which, const std::string& word) {
    if (word.empty()) return;
    if (QAbstractButton* button = box.button(which)) button->setText(QString::fromStdString(word));
}

NoticeAnswer answer_of(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return NoticeAnswer::kOk;
        case QMessageBox::Cancel:
            return NoticeAnswer::kCancel;
        case QMessageBox::Yes:
            return NoticeAnswer::kYes;
        case QMessageBox::No:
            return NoticeAnswer::kNo;
        default:
            return NoticeAnswer::kNone;
    }
}

}  // namespace

void set_box_words(const BoxWords& words) {
    const std::lock_guard<std::mutex> lock(words_mutex());
    words_in_place() = words;
}

BoxWords box_words() {
    const std::lock_guard<std::mutex> lock(words_mutex());
    return words_in_place();
}

void set_buttons(QMessageBox& box, NoticeButtons buttons) {
    box.setStandardButtons(buttons_of(buttons));
    box.setDefaultButton(button_of(default_answer(buttons)));
}

bool can_show_message_boxes() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

std::unique_ptr<QMessageBox> message_box_for(const Notice& notice) {
    const BoxWords words = box_words();
    QString title = QString::fromStdString(words.title);
    if (title.isEmpty())
        title = notice.caption.empty() ? QCoreApplication::applicationName()
                                       : QString::fromStdString(notice.caption);
    const QString close_word = words.close.empty()
                                   ? QCoreApplication::translate("QPlatformTheme", "Close")
                                   : QString::fromStdString(words.close);
    auto box = std::make_unique<FramedMessageBox>(icon_of(notice.icon), title,
                                                  owner_of(notice.parent), close_word);
    set_buttons(*box, notice.buttons);
    if (notice.icon != NoticeIcon::kNone)
        box->setIconPixmap(sign_of(notice.icon, box->palette(), box->devicePixelRatioF()));
    // Notices carry names from servers and devices: markup in one must show
    // as typed, never load the pictures it names.
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(notice.text));
    // A short text gets a box of some width rather than a sliver. A longer
    // one is left to the box, which lays it on one line or wraps it at a
    // readable width: a floor under it would keep the box from doing either
    // and cut the text at the floor.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        if (label->sizeHint().width() < kMinTextWidth) label->setMinimumWidth(kMinTextWidth);
    }
    name_button(*box, QMessageBox::Ok, words.ok);
    name_button(*box, QMessageBox::Cancel, words.cancel);
    name_button(*box, QMessageBox::Yes, words.yes);
    name_button(*box, QMessageBox::No, words.no);
    return box;
}

NoticeAnswer MessageBoxNotifier::show(const Notice& notice) {
    if (!can_show_message_boxes()) {
        debug_log("message box (not shown): %s", notice.text.c_str());
        return default_answer(notice.buttons);
    }
    QPointer<QWidget> parent = notice.parent;
    return call_on_thread_of(QCoreApplication::instance(), [&] {
        Notice on_gui = notice;
        on_gui.parent = parent.data();
        const std::unique_ptr<QMessageBox> box = message_box_for(on_gui);
        const NoticeAnswer answer = answer_of(box->exec());
        return answer == NoticeAnswer::kNone ? default_answer(notice.buttons) : answer;
    });
}

}  // namespace platform::ui
