// The widget side of a render target: an event filter on the pane widget
// (no subclassing), a child of it, so it goes with the widget.
//
// It tells the target the widget's rectangle in screen coordinates, paints
// the front picture when the widget paints, repaints on kPresentedEvent and
// on the target's invalidations, and turns the wheel and the left button
// into zoom steps and overview drags. When the widget is destroyed, the
// target becomes windowless; when the target goes first, the binding
// removes itself. Everything here runs on the GUI thread.
#pragma once

#include <memory>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/media/render/render_target.h"

namespace veltro {

class RenderWindowBinding final : public QObject {
public:
    // A new render target bound to `window`.
    static std::shared_ptr<platform::render::CDDrawRenderTarget> Bind(QWidget* window);

    ~RenderWindowBinding() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RenderWindowBinding(QWidget* window,
                        std::shared_ptr<platform::render::CDDrawRenderTarget> target);
    void PushWindowRect();

    QWidget* window_;
    // Weak: the drawing side owns the target; the binding only reaches it
    // while it exists.
    std::weak_ptr<platform::render::CDDrawRenderTarget> target_;
};

}  // namespace veltro
