#include "veltro/ui/splitview/video_pane_wnd.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "platform/media/render/render_events.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"
#include "veltro/ui/motion/motion_area_wnd.h"
#include "veltro/ui/splitview/pane_overlay.h"
#include "veltro/ui/splitview/pane_workers.h"
#include "veltro/ui/splitview/split_view_messages.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/ui/splitview/window_focus.h"

namespace veltro {

CVideoPaneWnd::CVideoPaneWnd(CSplitViewWnd* split, int index)
    : QWidget(split), split_(split), index_(index), workers_(std::make_unique<PaneWorkers>(this)) {
    setObjectName(QStringLiteral("videoPane"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setCursor(Qt::ArrowCursor);
    overlay_ = new PaneOverlay(this);
    overlay_->resize(size());
    overlay_->show();
    if (split_->IsSinglePane()) {
        // Above the overlays, so it takes the mouse over its area; it lets
        // the picture show through.
        motion_area_ = new CMotionAreaWnd(this);
        motion_area_->setGeometry(0, 0, kPaneMotionAreaWidth, kPaneMotionAreaHeight);
        motion_area_->SetNotifyWindow(this);
        motion_area_->SetAreaLimit(kPaneMotionAreaLimit);
        motion_area_->show();
    }

    loading_timer_.setInterval(kPaneLoadingTimerMs);
    connect(&loading_timer_, &QTimer::timeout, this, [this] { OnLoadingTick(); });
    loading_timer_.start();
    blink_timer_.setInterval(kPaneBlinkTimerMs);
    connect(&blink_timer_, &QTimer::timeout, this, [this] { OnBlinkTick(); });
    hide();
}

CVideoPaneWnd::~CVideoPaneWnd() {
    // Workers post back to this pane: join them while it still exists.
    workers_.reset();
    if (menu_) delete menu_.data();
}

void CVideoPaneWnd::Bind(uint32_t dev_id, int32_t stream, std::shared_ptr<PaneDevice> device) {
    binding_ = PaneBinding{dev_id, stream, std::move(device)};
    ++generation_;
    closed_ = false;
    // A notice of the stream stays: the device's decoder may have found it
    // unshowable before the binding came (its frames flow first).
    update();  // no longer free
}

void CVideoPaneWnd::ClearBinding() {
    // A free pane has nothing to show over the screen.
    LeaveFullScreen();
    binding_ = PaneBinding{};
    ++generation_;
    thumbnail_path_.clear();
    overlay_flags_ = 0;
    recording_ = false;
    sound_on_ = false;
    talk_on_ = false;
    blink_timer_.stop();
    picture_rect_ = QRect();
    stream_unsupported_ = false;
    if (label_) label_->hide();
    update();
    overlay_->update();
}

void CVideoPaneWnd::SetStreamUnsupported(bool unsupported) {
    if (stream_unsupported_ == unsupported) return;
    stream_unsupported_ = unsupported;
    overlay_->update();
}

QLabel* CVideoPaneWnd::LoadingLabel() {
    // Made when first needed: a wall makes 36 panes at once, and a label
    // with a style sheet of its own is slow to make.
    if (!label_) {
        label_ = new QLabel(this);
        label_->setTextFormat(Qt::PlainText);
        label_->setAlignment(Qt::AlignCenter);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        label_->setStyleSheet("QLabel { color: white; background: transparent; }");
        label_->resize(100, 18);
        label_->hide();
        label_->stackUnder(overlay_);
    }
    return label_;
}

void CVideoPaneWnd::SetFolders(const std::string& record_folder,
                               const std::string& capture_folder) {
    record_folder_ = record_folder;
    capture_folder_ = capture_folder;
}

void CVideoPaneWnd::SetLoading() {
    LoadingLabel()->setText(QString::fromLatin1(kLoadingText));
    if (!loading_timer_.isActive()) loading_timer_.start();
}

void CVideoPaneWnd::SetRecordingState() {
    overlay_flags_ |= kOverlayRecordingDot;
    recording_ = true;
    blink_timer_.start();
    Click();
}

void CVideoPaneWnd::ClearRecordingState() {
    overlay_flags_ &= ~kOverlayRecordingDot;
    if (!(overlay_flags_ & kOverlayAlarmPicture)) blink_timer_.stop();
    recording_ = false;
    overlay_->update();
    Click();
}

void CVideoPaneWnd::StartAlarmBlink() {
    overlay_flags_ |= kOverlayAlarmPicture;
    blink_timer_.start();
    (void)alarm_picture();
}

void CVideoPaneWnd::StopAlarm() {
    if (!(overlay_flags_ & kOverlayAlarmPicture)) return;
    split_->StopAlarmSound();
    overlay_flags_ &= ~kOverlayAlarmPicture;
    if (!(overlay_flags_ & kOverlayRecordingDot)) blink_timer_.stop();
    overlay_->update();
}

void CVideoPaneWnd::Click() {
    // Posted, so a click from inside a handler runs after it.
    const QPointF at(1, 1);
    QCoreApplication::postEvent(
        this, new QMouseEvent(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        this, new QMouseEvent(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton,
                              Qt::NoButton, Qt::NoModifier));
}

void CVideoPaneWnd::FlipPhase() {
    overlay_phase_ = !overlay_phase_;
    if (overlay_flags_) overlay_->update();
}

void CVideoPaneWnd::OnLoadingTick() {
    FlipPhase();
    if (!binding_.device || binding_.device->Kind() != PaneDeviceKind::kP2p) return;
    if (binding_.device->AwaitingFrames()) {
        LoadingLabel()->setGeometry(0, height() / 2, width(), kLoadingLabelHeight);
        label_->show();
    } else {
        if (label_) label_->hide();
        if (binding_.device->GaveUpReconnecting()) menu_enabled_ = false;
    }
}

void CVideoPaneWnd::OnBlinkTick() {
    FlipPhase();
}

bool CVideoPaneWnd::event(QEvent* event) {
    if (event->type() == stream_unsupported_event_type()) {
        SetStreamUnsupported(true);
        return true;
    }
    if (event->type() == platform::render::kPresentedEvent) {
        SetStreamUnsupported(false);
        // Message 1026: where the picture went, in screen coordinates.
        const QRect on_screen = static_cast<platform::render::PresentedEvent*>(event)->TargetRect();
        picture_rect_ = QRect(mapFromGlobal(on_screen.topLeft()), on_screen.size());
        if (overlay_flags_ && overlay_phase_) overlay_->update();
        // The new picture is under the areas: draw them again over it.
        if (motion_area_) motion_area_->update();
        return true;
    }
    return QWidget::event(event);
}

void CVideoPaneWnd::paintEvent(QPaintEvent*) {
    // Without a picture (whose binding paints it over this) the pane shows
    // its background, and a free pane says that nothing plays in it.
    QPainter painter(this);
    const QColor background = split_->BackgroundColor();
    painter.fillRect(rect(), background);
    if (IsBound() || full_screen_) return;
    painter.setPen(readable_text_on(background));
    const QString text = split_->Text(kNoVideoTextKey);
    painter.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, width() - 8));
}

void CVideoPaneWnd::resizeEvent(QResizeEvent* event) {
    overlay_->resize(size());
    QWidget::resizeEvent(event);
}

void CVideoPaneWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (split_->Dragging()) {
            split_->CancelDrag();
            return;
        }
        ShowContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    StopAlarm();
    if (split_->IsSinglePane() || full_screen_) return;
    split_->SelectPane(index_);
    drag_armed_ = true;
    down_point_ = event->position().toPoint();
}

void CVideoPaneWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (split_->Dragging()) {
        split_->DragMove(mapTo(split_, at));
        return;
    }
    if (!drag_armed_ || !split_->DragAllowed() || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint moved = at - down_point_;
    if (std::abs(moved.x()) > kDragStartDx || std::abs(moved.y()) >= kDragStartDy) {
        drag_armed_ = false;
        split_->BeginDrag(this);
        split_->DragMove(mapTo(split_, at));
    }
}

void CVideoPaneWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (split_->Dragging()) {
        split_->EndDrag(mapTo(split_, event->position().toPoint()));
        return;
    }
    if (drag_armed_) {
        drag_armed_ = false;
        ForwardClickToControl(event->position().toPoint());
    }
}

void CVideoPaneWnd::ForwardClickToControl(const QPoint& at) {
    // The control takes it for its own left button up (it fires `onclick`).
    post_split_view_message(split_->Control(), SplitViewMessage::kLeftButtonUp, index_, at);
}

void CVideoPaneWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (split_->IsSinglePane() || closing_) return;
    if (full_screen_) {
        LeaveFullScreen();
    } else if (IsBound()) {
        EnterFullScreen();
    }
}

void CVideoPaneWnd::EnterFullScreen() {
    if (full_screen_) return;
    full_screen_ = true;
    drag_armed_ = false;
    ReleaseFocusBeforeLeavingWindow(*this);
    // A window of the window the view lives in, not one of its own: a host
    // that runs its window modally blocks every window it does not own, and
    // the window manager keeps a modal window over them, so an unowned pane
    // would lie under the host, out of reach of the mouse and the keyboard.
    QWidget* owner = split_->window();
    setParent(owner, Qt::Window | Qt::FramelessWindowHint);
    full_screen_watch_.Start(*this, owner, split_);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    // Asked of the window manager too, which then keeps it over the other
    // windows and gives it the keyboard.
    showFullScreen();
    raise();
    activateWindow();
}

void CVideoPaneWnd::LeaveFullScreen() {
    // A pane whose view goes with its owner stays apart until the view
    // deletes it.
    if (!full_screen_ || full_screen_watch_.HomeGone()) return;
    full_screen_ = false;
    full_screen_watch_.Stop();
    setWindowState(Qt::WindowNoState);
    setParent(split_, Qt::Widget);
    // Its place in the layout as it is now (the view may have been resized
    // meanwhile), shown there when the layout has it.
    split_->LayOutPanes();
    split_->update();
}

void CVideoPaneWnd::keyPressEvent(QKeyEvent* event) {
    // Full screen has no frame to leave it by: Escape does, as a second
    // double click does.
    if (full_screen_ && event->key() == Qt::Key_Escape) {
        LeaveFullScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace veltro
