// The motion-area editor's input, menu and area list.
#include "veltro/ui/motion/motion_area_wnd.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVariant>

#include "platform/media/render/render_events.h"
#include "platform/ui/messages.h"

namespace veltro {

CMotionAreaWnd::CMotionAreaWnd(QWidget* parent) : QWidget(parent) {
    // Delete and Tab reach the editor only while it has the focus, which a click gives it.
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, move events arrive only while a button is held.
    setMouseTracking(false);
    // Drawn over the picture: no background of its own.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

CMotionAreaWnd::~CMotionAreaWnd() {
    delete menu_.data();
}

void CMotionAreaWnd::SetAreaLimit(int n) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Clamping keeps the count within the array and at least one place open: 0 becomes 1, 25
        // becomes 10.
        limit_ = std::clamp(n, 1, kMaxMotionAreas);
        count_ = 0;
        selected_ = -1;
    }
    update();
}

int CMotionAreaWnd::GetAreaLimit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return limit_;
}

int CMotionAreaWnd::GetAreaCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

int CMotionAreaWnd::GetArea(int index, MotionAreaRecord* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the same lock as the copy, because a count read earlier may be out of date by
    // now.
    if (index < 0 || index >= count_ || !out) return 0;
    *out = areas_[static_cast<size_t>(index)];
    return 1;
}

int CMotionAreaWnd::SelectedIndex() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return selected_;
}

bool CMotionAreaWnd::IsChanged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return changed_;
}

void CMotionAreaWnd::ClearChanged() {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_ = false;
}

void CMotionAreaWnd::SetFillMode(bool fill) {
    fill_mode_ = fill;
    update();
}

void CMotionAreaWnd::SetDrawColor(QRgb rgb) {
    // fromRgb ignores the alpha byte, so 0xFF0000, whose alpha is zero, still gives an opaque red.
    color_ = QColor::fromRgb(rgb);
    update();
}

void CMotionAreaWnd::SetAreasVisible(bool visible) {
    // Only painting depends on this; the mouse and keys go on editing hidden areas.
    visible_ = visible;
    update();
}

// Call this without holding mutex_: it is not recursive, so a receiver reading the list back
// during the send would deadlock.
void CMotionAreaWnd::Notify() {
    if (notify_)
        platform::ui::send(notify_, platform::ui::Message::kMotionAreaChanged,
                           kMotionAreaChangedCommand, 0, QVariant::fromValue<QObject*>(this));
}

void CMotionAreaWnd::InvalidateUnlessOverlay() {
    if (!video_overlay_) update();
}

QPoint CMotionAreaWnd::Clamped(const QPoint& p) const {
    // A drag that ends outside the editor ends at its edge.
    return QPoint(std::clamp(p.x(), 0, width()), std::clamp(p.y(), 0, height()));
}

bool CMotionAreaWnd::event(QEvent* event) {
    if (event->type() == platform::render::kPresentedEvent) {
        video_overlay_ = true;
        update();
        return QWidget::event(event);
    }
    // Tab deletes like Delete, before the focus chain takes it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        if (DeleteSelected()) Notify();
        update();
        // Tab is consumed even when nothing was selected, so it never moves the focus out of the
        // editor.
        return true;
    }
    return QWidget::event(event);
}

void CMotionAreaWnd::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        ShowMenu(at);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    if (event->modifiers() & Qt::ControlModifier) {
        // The press grabs the mouse until the release.
        drawing_ = true;
        // Both corners start at the press, so a repaint before the first move has no stale band to
        // draw.
        anchor_ = current_ = at;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        selected_ = -1;
        // Painting runs from the first area to the last, so searching backwards finds the one on
        // top. A click that hits none leaves the selection at -1.
        for (int i = count_ - 1; i >= 0; --i) {
            const MotionAreaRecord& a = areas_[static_cast<size_t>(i)];
            if (at.x() >= a.left && at.x() < a.right && at.y() >= a.top && at.y() < a.bottom) {
                selected_ = i;
                break;
            }
        }
    }
    update();
}

void CMotionAreaWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!drawing_) return;
    current_ = Clamped(event->position().toPoint());
    update();
}

void CMotionAreaWnd::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag leaves the band going.
    if (!drawing_ || event->button() != Qt::LeftButton) return;
    drawing_ = false;
    // Taken afresh, as the release may lie beyond the last move. An anchor at (120, 80) released
    // at (40, 200) gives left 40, top 80, right 120, bottom 200.
    current_ = Clamped(event->position().toPoint());
    // From the anchor to the release point, whichever way it was dragged.
    const MotionAreaRecord area{
        current_level_, std::min(anchor_.x(), current_.x()), std::min(anchor_.y(), current_.y()),
        std::max(anchor_.x(), current_.x()), std::max(anchor_.y(), current_.y())};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With a limit of 3 and areas A, B, C, a new D leaves B, C, D. The limit is at least 1, so
        // count_ - 1 is a valid index when the list is full.
        if (count_ < limit_) {
            areas_[static_cast<size_t>(count_++)] = area;
        } else {
            // Full: the oldest area makes room.
            std::move(areas_.begin() + 1, areas_.begin() + count_, areas_.begin());
            areas_[static_cast<size_t>(count_ - 1)] = area;
        }
        // The new area is the last one in either case; selecting it lets the next menu level apply
        // to it.
        selected_ = count_ - 1;
        changed_ = true;
    }
    Notify();
    update();
}

// Takes mutex_ itself, so the caller must not hold it, and leaves the announcement to the caller.
// With 4 areas and index 1 selected, areas 2 and 3 move down to 1 and 2 and the count becomes 3.
bool CMotionAreaWnd::DeleteSelected() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (selected_ < 0 || selected_ >= count_) return false;
    std::move(areas_.begin() + selected_ + 1, areas_.begin() + count_, areas_.begin() + selected_);
    --count_;
    // Without this the index would now name the following area, and a repeated Delete would remove
    // that too.
    selected_ = -1;
    changed_ = true;
    return true;
}

void CMotionAreaWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Delete) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (DeleteSelected()) Notify();
    update();
}

void CMotionAreaWnd::ShowMenu(const QPoint& at) {
    // At most one menu exists; the QPointer reads null if the last one is already gone, and
    // deleting null does nothing.
    delete menu_.data();
    menu_ = new QMenu(this);
    for (int level = kMinMotionLevel; level <= kMaxMotionLevel; ++level) {
        QAction* action = menu_->addAction(QString::number(level));
        // Level 3 gets command 2004, which OnMenuCommand turns back into 3.
        action->setData(kMotionMenuLevel1 + level - kMinMotionLevel);
    }
    menu_->addAction(QStringLiteral("delete"))->setData(kMotionMenuDelete);
    connect(menu_, &QMenu::triggered, this,
            [this](QAction* action) { OnMenuCommand(action->data().toInt()); });
    setCursor(Qt::ArrowCursor);
    // Not modal: the GUI thread keeps running while the menu is open.
    menu_->popup(mapToGlobal(at));
}

void CMotionAreaWnd::OnMenuCommand(int command) {
    if (command == kMotionMenuDelete) {
        if (DeleteSelected()) Notify();
        update();
        return;
    }
    const int level = command - kMotionMenuLevel1 + kMinMotionLevel;
    // The method is public, so other numbers can arrive: 2008 would give level 7 and is dropped.
    if (level < kMinMotionLevel || level > kMaxMotionLevel) return;
    // Kept even with no area selected, since the next area drawn takes it.
    current_level_ = level;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (selected_ >= 0 && selected_ < count_) {
            areas_[static_cast<size_t>(selected_)].level = level;
            // A new level sets the flag but sends no message, so the notify window learns of it
            // only by asking IsChanged.
            changed_ = true;
        }
    }
    InvalidateUnlessOverlay();
}

}  // namespace veltro
