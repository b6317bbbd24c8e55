#include "platform/ui/notify_message_box.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <memory>

#include "platform/base/debug.h"
#include "platform/ui/gui_call.h"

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
    auto box = std::make_unique<QMessageBox>(
        icon_of(notice.icon),
        notice.caption.empty() ? QCoreApplication::applicationName()
                               : QString::fromStdString(notice.caption),
        QString::fromStdString(notice.text), QMessageBox::NoButton, notice.parent);
    set_buttons(*box, notice.buttons);
    // Notices carry names from servers and devices: markup in one must show
    // as typed, never load the pictures it names.
    box->setTextFormat(Qt::PlainText);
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
