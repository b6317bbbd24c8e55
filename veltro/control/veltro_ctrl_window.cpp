// The control's window: its content, its size, its painting, the mouse,
// the key rule and the messages posted to it.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/messages.h"
#include "veltro/control/control_folders.h"
#include "veltro/control/control_parts.h"
#include "veltro/control/language_text.h"
#include "veltro/control/veltro_ctrl.h"
#include "veltro/ui/player/file_player_ctl.h"
#include "veltro/ui/splitview/split_view_messages.h"
#include "veltro/ui/splitview/split_view_wnd.h"

namespace veltro::control {

// One split view per control: a second InitFor(0 or 1) keeps the view that
// exists (its panes may show devices).
void CVeltroCtrl::CreateSplitView(bool single_pane) {
    if (split_view() != nullptr) return;
    auto* view = new CSplitViewWnd(this, single_pane);
    view->SetControl(this);
    view->SetDefaultFolders(PictureDir(), VideoDir());
    view->SetTextLookup(
        [](std::string_view key) { return QString::fromStdString(GetLangText(key)); });
    HandColours(*view);
    view->setGeometry(rect());
    if (single_pane) view->SetLayout(1, 1);
    view->show();
    split_view_ = view;
    parts_->SplitViewCreated(view);
}

void CVeltroCtrl::CreatePlaybackWindow() {
    if (playback_window_ != nullptr) return;
    playback_window_ = new CFilePlayerCtl(this);
    playback_window_->VideoWindow()->SetUnsupportedText(
        QString::fromStdString(GetLangText(kVideoUnsupportedTextKey)));
    playback_window_->setGeometry(rect());
    playback_window_->show();
    // The playback members play in this window rather than one of their
    // own. It stays the control's: it is destroyed after the members.
    parts_->playback.SetPlayerWindow(playback_window_);
}

// The split view posts its new selection as message 1026; the control has
// no use for it (the selected pane is read from the view when asked). A left
// click in a pane that started no drag arrives as the split view's own event
// and counts as a left button released over the control.
bool CVeltroCtrl::event(QEvent* event) {
    if (platform::ui::as_message(event) != nullptr) return true;
    if (event->type() == SplitViewMessageEvent::EventType()) {
        const auto* message = static_cast<const SplitViewMessageEvent*>(event);
        if (message->Message() == SplitViewMessage::kLeftButtonUp) FireOnClick();
        return true;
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
    // A view over the screen keeps the screen: this is where it comes back.
    if (split_view() != nullptr) split_view()->SetPlace(rect());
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
