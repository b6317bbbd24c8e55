// The window side of a display target: an event filter on the caller's
// widget, on the widget's thread. It tells the renderer where the widget is
// on the screen (moves, sizes), paints the presented picture over what the
// widget paints itself, repaints when the renderer asks, hands each
// presented event to the draw callback on its way to the widget, and
// detaches the renderer from the widget when the widget is destroyed (the
// target then draws nothing and is never presented).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <QObject>

class QWidget;

namespace platform::render {
class CDDrawRenderTarget;
}

namespace pravik {

// What a display target shares with its binding. `target` is null once the
// target was destroyed; the binding then removes itself.
struct TargetLink {
    std::mutex mutex;
    platform::render::CDDrawRenderTarget* target = nullptr;
    std::atomic<bool> cleared{false};  // paint black until the next present
};

class TargetBinding final : public QObject {
public:
    // Binds `window` on its own thread: at once when called there, else by a
    // queued call (the caller does not wait for the GUI thread).
    static void bind(QWidget* window, std::shared_ptr<TargetLink> link);

    ~TargetBinding() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TargetBinding(QWidget* window, std::shared_ptr<TargetLink> link);
    void report_window_rect();
    bool paint(QEvent* event);
    bool presented(QEvent* event);

    QWidget* const window_;
    const std::shared_ptr<TargetLink> link_;
    bool forwarding_ = false;
};

}  // namespace pravik
