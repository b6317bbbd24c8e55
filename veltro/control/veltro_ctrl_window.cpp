// The control's window: its content, its size, its painting, the mouse,
// the key rule, its timers and the messages other threads post to it.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/messages.h"
#include "veltro/control/control_parts.h"
#include "veltro/control/veltro_ctrl.h"

namespace veltro::control {

using platform::automation::Variant;

void CVeltroCtrl::CreateSplitView(bool single_pane) {
    (void)single_pane;
}

void CVeltroCtrl::CreatePlaybackWindow() {}

void CVeltroCtrl::OnReconnectTimer() {}

void CVeltroCtrl::OnAlarmRecordTimer() {}

bool CVeltroCtrl::event(QEvent* event) {
    if (const platform::ui::MessageEvent* message = platform::ui::as_message(event)) {
        switch (message->message()) {
            case platform::ui::Message::kFirmwareProgress: {
                // The progress carries its own value, so an event handled
                // late still reports what its step reported.
                const QVariant& info = message->value();
                const Variant value = info.typeId() == QMetaType::QString
                                          ? Variant(info.toString().toStdString())
                                          : Variant(static_cast<int32_t>(info.toInt()));
                FireOnUpdate(static_cast<int32_t>(message->wparam()), value);
                return true;
            }
            default:
                return true;
        }
    }
    return QWidget::event(event);
}

// Every key press inside the control but Tab is taken here, before any
// widget of the control sees it; a shortcut of the host is not triggered by
// it either. Tab (and Shift+Tab) keeps moving the focus.
bool CVeltroCtrl::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || (widget != this && !isAncestorOf(widget))) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return false;
    event->accept();
    return true;
}

void CVeltroCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (split_view_ != nullptr) split_view_->setGeometry(rect());
    if (init_for_mode_ == kInitForPlayback && playback_window_ != nullptr)
        playback_window_->setGeometry(rect());
}

void CVeltroCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void CVeltroCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FireOnClick();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace veltro::control
