/*
 * Arranges a fixed set of video panes and keeps their selection, frame colours, dragging and the
 * view's own full screen. An index names a position: a swap exchanges the widgets in panes_, while
 * the entries of frames_ stay with their positions. Frame changes only record a colour and request
 * a repaint; paintEvent does the drawing. A drag runs from BeginDrag through DragMove to EndDrag
 * or CancelDrag. The surrounding control hears of selections by posted message and supplies texts
 * and actions as callbacks.
 */
#include "veltro/ui/splitview/split_view_wnd.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "platform/ui/messages.h"
#include "veltro/ui/splitview/window_focus.h"

namespace veltro {

CSplitViewWnd::CSplitViewWnd(QWidget* control, bool single_pane)
    : QWidget(control), single_pane_(single_pane), control_(control) {
    // Qt does not clear the background under this attribute, so paintEvent must fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    // All panes are made once, and layouts only move, show or hide them. The loops over panes_
    // rely on every entry being set.
    for (int i = 0; i < kMaxPanes; ++i)
        panes_[static_cast<size_t>(i)] = new CVideoPaneWnd(this, i);
}

CSplitViewWnd::~CSplitViewWnd() {
    // Panes in full screen are windows of the top-level window, not children.
    for (CVideoPaneWnd* pane : panes_)
        if (pane->IsFullScreen()) delete pane;
}

void CSplitViewWnd::BringPanesBack() {
    for (CVideoPaneWnd* pane : panes_)
        pane->LeaveFullScreen();
}

CVideoPaneWnd* CSplitViewWnd::Pane(int index) const {
    if (index < 0 || index >= kMaxPanes) return nullptr;
    return panes_[static_cast<size_t>(index)];
}

bool CSplitViewWnd::SetLayout(int rows, int columns) {
    if (rows > kMaxLayoutRows) rows = kClampedRows;
    if (columns > kMaxLayoutColumns) columns = kMaxLayoutColumns;
    // The check runs after clamping: 12 x 13 becomes 9 x 12 = 108 and passes, while 10 x 12 = 120
    // is refused. A refusal leaves the current layout as it was.
    if (columns != 0 && (rows <= 0 || columns < 0 || rows * columns > kMaxPanes)) return false;

    DrawPaneFrame(selected_, PaneFrame::kBorder);
    rows_ = rows;
    columns_ = columns;
    // Holds back painting until every pane has its new place, so no half-moved layout is shown.
    setUpdatesEnabled(false);
    const int count = PaneCount();
    for (int i = count; i < kMaxPanes; ++i) {
        // A pane whose cell goes comes back before it hides with the rest.
        panes_[static_cast<size_t>(i)]->LeaveFullScreen();
        panes_[static_cast<size_t>(i)]->hide();
    }
    ApplyLayout(rows_, columns_);
    setUpdatesEnabled(true);
    if (selected_ < count) {
        DrawPaneFrame(selected_, dragover_);
    } else {
        SelectPane(count - 1);
    }
    update();
    return true;
}

bool CSplitViewWnd::ApplyLayout(int rows, int columns) {
    const auto cells = split_layout_cells(rows, columns, size());
    if (!cells) return false;
    for (size_t i = 0; i < cells->size(); ++i) {
        CVideoPaneWnd* pane = panes_[i];
        // A pane in full screen keeps its screen geometry when the view is resized or laid out
        // again.
        if (pane->IsFullScreen()) continue;
        pane->setGeometry((*cells)[i]);
        pane->show();
    }
    const int raised = split_layout_raised_pane(rows, columns);
    if (raised >= 0) panes_[static_cast<size_t>(raised)]->raise();
    return true;
}

void CSplitViewWnd::SelectPane(int index) {
    if (index < 0 || index >= PaneCount() || index >= kMaxPanes) return;
    // The old frame goes first: selecting the already selected pane then still ends with the
    // highlight. The message is posted in that case too.
    DrawPaneFrame(selected_, border_);
    DrawPaneFrame(index, highlight_);
    selected_ = index;
    platform::ui::post(control_, platform::ui::Message::kPaneSelected, index);
}

CVideoPaneWnd* CSplitViewWnd::FirstFreePane() const {
    for (CVideoPaneWnd* pane : panes_)
        if (!pane->IsBound()) return pane;
    return nullptr;
}

CVideoPaneWnd* CSplitViewWnd::PaneShowing(uint32_t dev_id) const {
    if (dev_id == 0) return nullptr;
    for (CVideoPaneWnd* pane : panes_)
        if (pane->Binding().dev_id == dev_id) return pane;
    return nullptr;
}

int CSplitViewWnd::UnbindDevice(uint32_t dev_id) {
    CVideoPaneWnd* pane = PaneShowing(dev_id);
    if (!pane) return -1;
    pane->ClearBinding();
    return pane->Index();
}

// Both indices must be valid and different; SwapPanes and DropSwap check that before calling.
void CSplitViewWnd::SwapPositions(int a, int b) {
    CVideoPaneWnd* pa = panes_[static_cast<size_t>(a)];
    CVideoPaneWnd* pb = panes_[static_cast<size_t>(b)];
    // Places are swapped, not windows: a pane in full screen comes back to
    // its own first.
    pa->LeaveFullScreen();
    pb->LeaveFullScreen();
    // Geometry and visibility of both panes are read before either changes, else the second pane
    // would get back its own values.
    const QRect ra = pa->geometry();
    const bool va = pa->isVisible();
    const QRect rb = pb->geometry();
    const bool vb = pb->isVisible();
    pa->setGeometry(rb);
    pa->setVisible(vb);
    pb->setGeometry(ra);
    pb->setVisible(va);
    pa->SetIndex(b);
    pb->SetIndex(a);
    panes_[static_cast<size_t>(a)] = pb;
    panes_[static_cast<size_t>(b)] = pa;
    // The pane lying over others keeps doing so at its position.
    const int raised = split_layout_raised_pane(rows_, columns_);
    if (raised == a || raised == b) panes_[static_cast<size_t>(raised)]->raise();
}

void CSplitViewWnd::SwapPanes(int a, int b) {
    if (!Pane(a) || !Pane(b) || a == b) return;
    SwapPositions(a, b);
    update(FrameRect(a));
    update(FrameRect(b));
    panes_[static_cast<size_t>(a)]->update();
    panes_[static_cast<size_t>(b)]->update();
}

// The selection follows the pane here, unlike in SwapPanes, where it stays at its position. With
// pane 2 selected and dropped on 7, the same widget now has index 7 and selected_ becomes 7. No
// selection message is posted.
void CSplitViewWnd::DropSwap(int a, int b) {
    if (!Pane(a) || !Pane(b) || a == b) return;
    CVideoPaneWnd* selected = SelectedPane();
    SwapPositions(a, b);
    if (selected) selected_ = selected->Index();
}

QRect CSplitViewWnd::FrameRect(int index) const {
    const CVideoPaneWnd* pane = Pane(index);
    if (!pane) return QRect();
    // One pixel more on each side: a 100 x 50 pane at (1, 1) gives a 102 x 52 frame at (0, 0).
    return pane->geometry().adjusted(-1, -1, 1, 1);
}

QColor CSplitViewWnd::StateColour(int index) const {
    const CVideoPaneWnd* pane = Pane(index);
    // Being the drop target outranks being selected.
    if (pane && pane->IsDropTarget()) return dragover_;
    if (index == selected_) return highlight_;
    return border_;
}

void CSplitViewWnd::DrawPaneFrame(int index, PaneFrame frame) {
    DrawPaneFrame(index, frame == PaneFrame::kState ? StateColour(index) : border_);
}

void CSplitViewWnd::DrawPaneFrame(int index, const QColor& colour) {
    if (index < 0 || index >= kMaxPanes) return;
    frames_[static_cast<size_t>(index)] = colour;
    update(FrameRect(index));
}

void CSplitViewWnd::Recolour(QColor& kept, const QColor& colour) {
    // Frames remember a colour, not a role, so they are matched against the old colour before
    // `kept` is overwritten.
    for (auto& frame : frames_)
        if (frame && *frame == kept) frame = colour;
    kept = colour;
    update();
}

void CSplitViewWnd::SetBorderColor(const QColor& colour) {
    Recolour(border_, colour);
}

void CSplitViewWnd::SetHighlightColor(const QColor& colour) {
    Recolour(highlight_, colour);
}

void CSplitViewWnd::SetDragoverColor(const QColor& colour) {
    Recolour(dragover_, colour);
}

void CSplitViewWnd::SetBackgroundColor(const QColor& colour) {
    background_ = colour;
    for (CVideoPaneWnd* pane : panes_)
        pane->update();
}

void CSplitViewWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The gaps between the panes show the border colour.
    painter.fillRect(rect(), border_);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < kMaxPanes; ++i) {
        const auto& colour = frames_[static_cast<size_t>(i)];
        if (!colour || i == selected_ || !panes_[static_cast<size_t>(i)]->isVisible()) continue;
        painter.setPen(*colour);
        // A one pixel pen draws a rectangle one pixel wider and higher than its size, so the frame
        // is reduced by one to stay inside FrameRect.
        painter.drawRect(FrameRect(i).adjusted(0, 0, -1, -1));
    }
    // Neighbouring panes share the one pixel gap between them, so the selected frame is drawn last
    // to lie over the others.
    if (const CVideoPaneWnd* pane = SelectedPane(); pane && pane->isVisible()) {
        painter.setPen(frames_[static_cast<size_t>(selected_)].value_or(StateColour(selected_)));
        painter.drawRect(FrameRect(selected_).adjusted(0, 0, -1, -1));
    }
}

void CSplitViewWnd::resizeEvent(QResizeEvent* event) {
    ApplyLayout(rows_, columns_);
    QWidget::resizeEvent(event);
}

// --- dragging ---

void CSplitViewWnd::BeginDrag(CVideoPaneWnd* pane) {
    if (!pane) return;
    dragging_ = true;
    dragged_ = pane;
    setCursor(Qt::SizeAllCursor);
    pane->setCursor(Qt::SizeAllCursor);
}

void CSplitViewWnd::SetDropTarget(int index) {
    if (index == drop_target_) return;
    if (CVideoPaneWnd* old = Pane(drop_target_)) {
        // The mark is cleared before the frame is redrawn, because StateColour would otherwise
        // still return the drag-over colour. An index of -1 finds no pane and so only clears the
        // old target.
        old->SetDropTarget(false);
        DrawPaneFrame(drop_target_, PaneFrame::kState);
    }
    drop_target_ = index;
    if (CVideoPaneWnd* now = Pane(index)) {
        now->SetDropTarget(true);
        DrawPaneFrame(index, dragover_);
    }
}

void CSplitViewWnd::DragMove(const QPoint& point) {
    if (!dragging_) return;
    int target = -1;
    if (rect().contains(point)) {
        // The first hit wins. In layout (4, 0) pane 5 covers 6, 9 and 10 and has the lowest index,
        // so the pane on top is found.
        for (int i = 0; i < kMaxPanes; ++i) {
            const CVideoPaneWnd* pane = panes_[static_cast<size_t>(i)];
            if (pane->isVisible() && !pane->IsFullScreen() && pane->geometry().contains(point)) {
                target = i;
                break;
            }
        }
    }
    SetDropTarget(target);
}

void CSplitViewWnd::EndDrag(const QPoint& point) {
    if (!dragging_) return;
    DragMove(point);
    // Target and pane are copied out first, since CancelDrag resets both. A drop outside the panes
    // leaves -1 and swaps nothing.
    const int target = drop_target_;
    CVideoPaneWnd* dragged = dragged_;
    CancelDrag();
    if (target >= 0 && dragged) {
        DropSwap(dragged->Index(), target);
        DrawPaneFrame(target, border_);
    }
    // Drawn after the target's frame, because the target may now be the selected position.
    DrawPaneFrame(selected_, highlight_);
    update();
}

void CSplitViewWnd::CancelDrag() {
    if (!dragging_) return;
    dragging_ = false;
    SetDropTarget(-1);
    setCursor(Qt::ArrowCursor);
    if (dragged_) dragged_->setCursor(Qt::ArrowCursor);
    dragged_ = nullptr;
}

void CSplitViewWnd::mouseMoveEvent(QMouseEvent* event) {
    DragMove(event->position().toPoint());
}

void CSplitViewWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) EndDrag(event->position().toPoint());
}

void CSplitViewWnd::mousePressEvent(QMouseEvent* event) {
    // The right button gives up a drag without swapping.
    if (event->button() == Qt::RightButton) CancelDrag();
}

// --- full screen ---

void CSplitViewWnd::FullScreen() {
    if (full_screen_) return;
    BringPanesBack();
    // Place and parent are read while the view is still a child; LeaveFullScreen restores them.
    normal_rect_ = geometry();
    normal_parent_ = parentWidget();
    full_screen_ = true;
    ReleaseFocusBeforeLeavingWindow(*this);
    // A window of the control's window, as a pane in full screen is (a
    // modal host would block and cover a window of its own).
    QWidget* owner = normal_parent_ ? normal_parent_->window() : nullptr;
    setParent(owner, Qt::Window | Qt::FramelessWindowHint);
    // A window is no longer deleted with the control: it goes when the
    // control goes.
    if (normal_parent_)
        parent_gone_ = connect(normal_parent_, &QObject::destroyed, this, [this] { delete this; });
    full_screen_watch_.Start(*this, owner, normal_parent_);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    // Changing the parent hides a widget, so it has to be shown again.
    show();
    raise();
    activateWindow();
}

void CSplitViewWnd::LeaveFullScreen() {
    // A view whose control goes with its owner stays apart until the
    // control's going deletes it.
    if (!full_screen_ || full_screen_watch_.HomeGone()) return;
    // Panes over the screen are windows of this one.
    BringPanesBack();
    full_screen_ = false;
    // As a child again the view is deleted with its parent, so the handler is no longer needed.
    disconnect(parent_gone_);
    full_screen_watch_.Stop();
    setParent(normal_parent_, Qt::Widget);
    setGeometry(normal_rect_);
    show();
}

void CSplitViewWnd::SetPlace(const QRect& place) {
    if (full_screen_) {
        // In full screen the new place is only kept, and takes effect on leaving.
        normal_rect_ = place;
    } else {
        setGeometry(place);
    }
}

void CSplitViewWnd::keyPressEvent(QKeyEvent* event) {
    // Escape is consumed only in full screen; otherwise it goes on to the default handling.
    if (full_screen_ && event->key() == Qt::Key_Escape) {
        LeaveFullScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- the control's side ---

void CSplitViewWnd::SetDefaultFolders(const std::string& capture, const std::string& record) {
    default_capture_ = capture;
    default_record_ = record;
}

void CSplitViewWnd::SetTextLookup(std::function<QString(std::string_view)> lookup) {
    text_lookup_ = std::move(lookup);
    // Texts from the former lookup would otherwise still be served from the cache.
    texts_.clear();
}

QString CSplitViewWnd::Text(std::string_view key) const {
    if (const auto known = texts_.find(key); known != texts_.end()) return known->second;
    QString text;
    if (text_lookup_) {
        text = text_lookup_(key);
    } else {
        // Without a lookup the key itself serves, less everything up to its first dot:
        // "pane.loading" gives "loading", and a key with no dot is used whole. This result is
        // cached as well, until SetTextLookup clears it.
        const size_t dot = key.find('.');
        const std::string_view rest = dot == std::string_view::npos ? key : key.substr(dot + 1);
        text = QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
    }
    texts_.emplace(std::string(key), text);
    return text;
}

void CSplitViewWnd::SetWifiDialogOpener(std::function<void(const PaneBinding&)> opener) {
    wifi_opener_ = std::move(opener);
}

void CSplitViewWnd::OpenWifiDialog(const PaneBinding& binding) const {
    // The opener is optional; with none set the request does nothing.
    if (wifi_opener_) wifi_opener_(binding);
}

void CSplitViewWnd::SetAlarmSoundStopper(std::function<void()> stopper) {
    alarm_sound_stopper_ = std::move(stopper);
}

void CSplitViewWnd::StopAlarmSound() const {
    if (alarm_sound_stopper_) alarm_sound_stopper_();
}

}  // namespace veltro
