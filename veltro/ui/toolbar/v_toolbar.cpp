/*
 * Keeps one tracked item and turns mouse input into looks and events for it. Moves go through
 * TrackMove, which picks the item and sets its look; press and release then act on that item and
 * report through ReportEvent. The fields tracked_, mouse_state_ and shown_picture_ belong
 * together: an item pressed and then dragged off stays tracked in state kMouseNone until the
 * button is released. PictureOf merges this passing look with the item's own state bits, and two
 * timers drive the tooltip and the repeated clicks.
 */
#include "veltro/ui/toolbar/v_toolbar.h"

#include <QMouseEvent>
#include <QPainter>

#include "veltro/ui/toolbar/v_tooltip_wnd.h"

namespace veltro::toolbar {

CVToolbar::CVToolbar(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is held, and no item would get its
    // hover look.
    setMouseTracking(true);
    tip_timer_.setSingleShot(true);
    tip_timer_.setInterval(kTooltipDelayMs);
    repeat_timer_.setInterval(kAutoRepeatMs);
    connect(&tip_timer_, &QTimer::timeout, this, &CVToolbar::OnTipTimer);
    connect(&repeat_timer_, &QTimer::timeout, this, &CVToolbar::OnRepeatTimer);
}

// Defined here because unique_ptr needs the full CVToolTipWnd, which the header only declares. The
// member goes before the QWidget base does, and takes itself off the child list, so the tip is not
// deleted twice.
CVToolbar::~CVToolbar() = default;

uint32_t CVToolbar::GetItemState(int) const {
    return kStateEnabled;
}
uint32_t CVToolbar::GetItemStyle(int) const {
    return 0;
}
int CVToolbar::GetItemCount() const {
    return 0;
}
int CVToolbar::IndexFromId(uint32_t id) const {
    return static_cast<int>(id);
}
int CVToolbar::IdFromIndex(int index) const {
    return index;
}
QString CVToolbar::GetItemTip(int) const {
    return {};
}
// The base stores no state, so a subclass whose items can be checked, disabled or hidden has to
// override both setters along with GetItemState.
void CVToolbar::SetItemState(int, uint32_t) {}
void CVToolbar::ClearItemState(int, uint32_t) {}
void CVToolbar::InvalidateItem(int) {}

void CVToolbar::OnItemEvent(int index, int event) {
    emit itemEvent(index, event);
    if (event == kEventClicked) {
        const auto id = static_cast<uint32_t>(IdFromIndex(index));
        // The id is taken now but the signal is emitted from the event loop. With this as the
        // context, Qt drops the call if the tool bar is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, id] { emit command(id); }, Qt::QueuedConnection);
    }
}

void CVToolbar::EnableItem(int index, bool on) {
    if (on) {
        SetItemState(index, kStateEnabled);
    } else {
        ClearItemState(index, kStateEnabled);
    }
    InvalidateItem(index);
}

void CVToolbar::CheckItem(int index, bool on) {
    if (on) {
        // The style is tested for radio only when checking; unchecking a radio item leaves its
        // group with nothing checked.
        if ((GetItemStyle(index) & kStyleRadio) != 0) UncheckGroup(index);
        SetItemState(index, kStateChecked);
    } else {
        ClearItemState(index, kStateChecked);
    }
    InvalidateItem(index);
}

void CVToolbar::ShowItem(int index, bool on) {
    if (on) {
        ClearItemState(index, kStateHidden);
    } else {
        SetItemState(index, kStateHidden);
    }
    InvalidateItem(index);
}

int CVToolbar::PictureOf(int index) const {
    const uint32_t state = GetItemState(index);
    // Disabled is tested first, so it wins over a hover or pressed look left on the tracked item.
    if ((state & kStateEnabled) == 0) return kPictureDisabled;
    if (index == tracked_ && shown_picture_ >= 0) return shown_picture_;
    // A checked bit on a plain push item does not change its picture: state 0x5 gives picture 1
    // with style 0x2, but picture 0 with style 0x1.
    const bool two_state = (GetItemStyle(index) & (kStyleToggle | kStyleRadio)) != 0;
    return (state & kStateChecked) != 0 && two_state ? kPicturePressed : kPictureNormal;
}

void CVToolbar::DrawItemByState(QPainter& painter, int index) {
    if (Has(index, kStateHidden)) return;
    DrawItem(painter, index, PictureOf(index));
}

void CVToolbar::ShowPicture(int index, int picture) {
    // Normal is stored as -1, not 0, so that PictureOf falls back to the item's state and a
    // checked toggle still looks pressed.
    if (index == tracked_) shown_picture_ = picture == kPictureNormal ? -1 : picture;
    InvalidateItem(index);
}

void CVToolbar::UncheckGroup(int index) {
    // The group sits in the style itself: 0x00030004 is a radio item of group 3, and checking it
    // leaves an item of style 0x00020004 alone.
    const uint32_t group = RadioGroup(GetItemStyle(index));
    for (int i = 0; i < GetItemCount(); ++i) {
        const uint32_t style = GetItemStyle(i);
        if (i == index || (style & kStyleRadio) == 0 || RadioGroup(style) != group) continue;
        if (Has(i, kStateChecked)) {
            ClearItemState(i, kStateChecked);
            InvalidateItem(i);
        }
    }
}

void CVToolbar::ReportEvent(int index, int event) {
    OnItemEvent(index, event);
}

void CVToolbar::HideTip() {
    if (tooltip_ != nullptr) tooltip_->hide();
}

// With an item tracked, the pointer is tested against that item alone; HitTest is asked only when
// none is. This keeps neighbours from lighting up while a pressed item is being dragged over them.
void CVToolbar::TrackMove(QPoint point) {
    if (tracked_ >= 0) {
        const int item = tracked_;
        const bool enabled_unchecked = Has(item, kStateEnabled) && !Has(item, kStateChecked);
        if (!PtInItem(item, point)) {
            if (mouse_state_ != kMouseNone && enabled_unchecked) ShowPicture(item, kPictureNormal);
            // Hovering ends as soon as the pointer is outside. A pressed item skips this block and
            // stays tracked, so that coming back can press it again and the release can still be
            // matched to it.
            if (mouse_state_ == kMouseHover) {
                shown_picture_ = -1;
                tracked_ = -1;
                repeat_timer_.stop();
                HideTip();
                // tracked_ is already -1 here, so the nested call takes the search path below and
                // cannot recurse again.
                mouse_state_ = kMouseNone;
                // The pointer may have moved straight onto a neighbour.
                TrackMove(point);
                return;
            }
            mouse_state_ = kMouseNone;
        } else if (mouse_state_ == kMouseNone) {
            // Back on the item with the button still held. A checked item already shows the
            // pressed picture through its state.
            if (!Has(item, kStateChecked)) ShowPicture(item, kPicturePressed);
            mouse_state_ = kMousePressed;
        }
        return;
    }
    const int item = HitTest(point);
    if (item < 0 || Has(item, kStateHidden)) return;
    tracked_ = item;
    shown_picture_ = -1;
    if (tooltips_on_) {
        tip_timer_.start();
        // Remembered apart from tracked_ so that OnTipTimer can tell whether the pointer is still
        // on the item that started the delay.
        hover_item_ = item;
    }
    if (Has(item, kStateEnabled) && !Has(item, kStateChecked)) ShowPicture(item, kPictureHover);
    mouse_state_ = kMouseHover;
}

void CVToolbar::mouseMoveEvent(QMouseEvent* event) {
    last_global_ = event->globalPosition().toPoint();
    TrackMove(event->position().toPoint());
}

void CVToolbar::leaveEvent(QEvent*) {
    // Without a held button the pointer has gone: as a move far outside.
    if (mouse_state_ != kMousePressed) TrackMove(QPoint(-0x10000, -0x10000));
}

void CVToolbar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    last_global_ = event->globalPosition().toPoint();
    // A press can arrive with no move before it, for instance when the window appears under the
    // pointer; this finds the item first.
    if (tracked_ < 0) TrackMove(event->position().toPoint());
    if (tracked_ < 0) return;
    tip_timer_.stop();
    HideTip();
    const int item = tracked_;
    if (!Has(item, kStateEnabled)) return;
    mouse_state_ = kMousePressed;
    ShowPicture(item, kPicturePressed);
    const uint32_t style = GetItemStyle(item);
    if ((style & kStylePush) != 0) {
        // Auto-repeat takes precedence over press reporting: with both bits set, the press starts
        // the timer and kEventPressed is not sent.
        if ((style & kStyleAutoRepeat) != 0) {
            repeat_timer_.start();
        } else if ((style & kStyleReportPress) != 0) {
            ReportEvent(item, kEventPressed);
        }
    }
}

void CVToolbar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int item = tracked_;
    if (item < 0 || !Has(item, kStateEnabled)) return;
    const uint32_t style = GetItemStyle(item);
    // Still pressed means that the button came up over the item. Toggle and radio are tested
    // before push, and both change the state before reporting, so a handler reads the new value.
    if (mouse_state_ == kMousePressed) {
        if ((style & kStyleToggle) != 0) {
            const bool now_checked = !Has(item, kStateChecked);
            if (now_checked) {
                SetItemState(item, kStateChecked);
            } else {
                ClearItemState(item, kStateChecked);
            }
            ShowPicture(item, now_checked ? kPicturePressed : kPictureHover);
            ReportEvent(item, kEventClicked);
        } else if ((style & kStyleRadio) != 0) {
            // Releasing on the checked radio item changes nothing and sends no event.
            if (!Has(item, kStateChecked)) {
                UncheckGroup(item);
                SetItemState(item, kStateChecked);
                ShowPicture(item, kPicturePressed);
                ReportEvent(item, kEventClicked);
            }
        } else if ((style & kStylePush) != 0) {
            repeat_timer_.stop();
            // Style 0x1 gives one kEventClicked here. Style 0x101 has sent kEventPressed on the
            // press and now sends kEventReleased, so it posts no command.
            ReportEvent(item, (style & kStyleReportPress) != 0 ? kEventReleased : kEventClicked);
            if (tracked_ == item && PtInItem(item, event->position().toPoint()))
                ShowPicture(item, kPictureHover);
        }
        // The handler runs inside ReportEvent and may have changed the tracked item, hence the
        // comparison with the saved index.
        if (tracked_ == item) mouse_state_ = kMouseHover;
        return;
    }
    // The button came up after a drag off the item. No click is sent, but an item that reported
    // its press still gets the matching release.
    if ((style & kStylePush) != 0 && (style & kStyleReportPress) != 0)
        ReportEvent(item, kEventReleased);
    repeat_timer_.stop();
    shown_picture_ = -1;
    tracked_ = -1;
    mouse_state_ = kMouseNone;
    InvalidateItem(item);
}

void CVToolbar::hideEvent(QHideEvent*) {
    CancelMode();
}

void CVToolbar::CancelMode() {
    if (tracked_ >= 0 && (mouse_state_ == kMousePressed || mouse_state_ == kMouseHover)) {
        const int item = tracked_;
        shown_picture_ = -1;
        InvalidateItem(item);
        HideTip();
    }
    repeat_timer_.stop();
    tip_timer_.stop();
}

void CVToolbar::OnTipTimer() {
    // A tip is shown only if the item that started the delay is still tracked. Clearing
    // hover_item_ afterwards means that the item has to be entered again for another tip.
    if (hover_item_ >= 0 && hover_item_ == tracked_) {
        const QString tip = GetItemTip(hover_item_);
        if (!tip.isEmpty()) {
            if (tooltip_ == nullptr) tooltip_ = std::make_unique<CVToolTipWnd>(this);
            tooltip_->ShowTip(tip, last_global_);
        }
    }
    hover_item_ = -1;
}

void CVToolbar::OnRepeatTimer() {
    // Fires every 400 ms while the timer runs. A push item of style 0x81 held for about 1000 ms
    // clicks at 400 and 800, and once more on release.
    if (tracked_ >= 0) ReportEvent(tracked_, kEventClicked);
}

}  // namespace veltro::toolbar
