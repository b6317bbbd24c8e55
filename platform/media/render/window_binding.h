// The widget side of a render target, for every caller of the renderer: an
// event filter on the caller's widget (no subclassing), a child of it, so it
// goes with the widget.
//
// It tells the target the widget's rectangle in screen coordinates (moves of
// the widget and of its top-level window, sizes, shows), paints the front
// picture when the widget paints, repaints on the target's invalidations,
// and hands kPresentedEvent to the caller's hook. When the widget is
// destroyed the target becomes windowless; when the target goes first, the
// binding removes itself. Everything here runs on the widget's thread.
//
// What differs between callers is in WindowHooks: the video control turns
// the wheel and the left button into zoom steps and lets the picture replace
// the widget's paint where it covers the widget (the widget paints first
// when the picture leaves bars); the display library lets the widget paint
// itself first and forwards presents to its draw callback.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "platform/media/render/front_paint.h"

class QPainter;
class QWidget;

namespace platform::render {

class CDDrawRenderTarget;
class PresentedEvent;

struct WindowHooks {
    // The wheel and the left button drive the target's zoom and overview.
    bool zoom_input = false;
    // The widget paints itself (its background) before the picture.
    bool widget_paints_first = false;
    // Called once on the widget's thread when the binding is made (surface
    // mode, overview), while the target exists.
    std::function<void(QWidget* window, CDDrawRenderTarget& target)> bound;
    // Paints instead of the picture when it returns true.
    std::function<bool(QWidget* window, QPainter& painter)> paint_instead;
    // Sees each present after the binding asked for a repaint of the
    // target rectangle; true when it consumed the event. It may destroy the
    // widget and so the binding.
    std::function<bool(QWidget* window, PresentedEvent* event)> presented;
};

class WindowBinding final : public QObject {
public:
    // Binds `target` to `window` on the widget's thread: at once when
    // called there, else by a queued call (the caller never waits for the
    // GUI thread). The binding reaches the target only while its owner keeps
    // it.
    static void Bind(QWidget* window, std::weak_ptr<CDDrawRenderTarget> target,
                     WindowHooks hooks = {});

    ~WindowBinding() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowBinding(QWidget* window, std::weak_ptr<CDDrawRenderTarget> target, WindowHooks hooks);
    void PushWindowRect();
    bool Paint(QEvent* event, CDDrawRenderTarget& target);
    bool MouseOrWheel(QEvent* event, CDDrawRenderTarget& target);

    QWidget* const window_;
    QWidget* top_ = nullptr;  // the top-level window watched for moves
    const std::weak_ptr<CDDrawRenderTarget> target_;
    uint64_t target_id_ = 0;  // which target's release is this binding's
    const WindowHooks hooks_;
    FramePainter painter_;  // converts the front picture as it paints
};

}  // namespace platform::render
