// Events a render target posts to its window. They are always posted, never
// sent: neither the drawing threads nor the present thread wait for the GUI
// thread.
#pragma once

#include <QEvent>
#include <QRect>
#include <cstdint>

namespace platform::render {

// Message 1026: the target was presented; carries the target rectangle in
// screen coordinates as a rectangle (negative on a monitor left of or above
// the primary one).
inline constexpr QEvent::Type kPresentedEvent = static_cast<QEvent::Type>(QEvent::User + 1026);

// The window should repaint (its layout or display mode changed).
QEvent::Type invalidate_event_type();
// The target let go of the window; its binding should remove itself.
QEvent::Type release_window_event_type();

// Of release_window_event_type(): names the target that let go, so that
// only its own binding goes (a new target may already be bound to the same
// window when the event arrives).
class ReleaseWindowEvent final : public QEvent {
public:
    explicit ReleaseWindowEvent(uint64_t target_id)
        : QEvent(release_window_event_type()), target_id_(target_id) {}
    uint64_t TargetId() const { return target_id_; }

private:
    uint64_t target_id_;
};

class PresentedEvent final : public QEvent {
public:
    explicit PresentedEvent(const QRect& target_rect)
        : QEvent(kPresentedEvent), target_rect_(target_rect) {}
    const QRect& TargetRect() const { return target_rect_; }

private:
    QRect target_rect_;
};

}  // namespace platform::render
