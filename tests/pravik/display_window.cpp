/*
 * Shows a widget and turns presented events into a list of rectangles; waiting pumps the event
 * loop on the calling thread until that list is long enough.
 */
#include "tests/pravik/display_window.h"

#include "platform/media/render/render_events.h"
#include "tests/support/wait.h"

namespace pravik_test {

PresentWindow::PresentWindow(int width, int height) {
    setFixedSize(width, height);
    move(0, 0);
    show();
}

bool PresentWindow::wait_presented(size_t count, uint32_t timeout_ms) {
    return test_support::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return presented_.size() >= count;
        },
        timeout_ms);
}

bool PresentWindow::event(QEvent* event) {
    // Returning true ends the event here; other types keep QWidget's handling.
    if (event->type() == platform::render::kPresentedEvent) {
        presented_.push_back(static_cast<platform::render::PresentedEvent*>(event)->TargetRect());
        return true;
    }
    return QWidget::event(event);
}

}  // namespace pravik_test
