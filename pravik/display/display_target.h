// A render target of the display exports: the renderer's target for a
// caller's widget, and the binding that shows it in the widget.
#pragma once

#include <memory>

#include "platform/media/render/render_target.h"
#include "pravik/display/target_binding.h"

class QWidget;

namespace pravik {

class DisplayTarget {
public:
    // Null for a null window. The binding is made on the widget's thread.
    static std::unique_ptr<DisplayTarget> create(QWidget* window);
    ~DisplayTarget();
    DisplayTarget(const DisplayTarget&) = delete;
    DisplayTarget& operator=(const DisplayTarget&) = delete;

    platform::render::CDDrawRenderTarget& renderer() { return *renderer_; }
    // The widget, or null once it was destroyed.
    QWidget* window() const;
    // The widget paints black until the next present.
    void clear_screen();
    // False (nothing changes) for an empty rectangle or a target without a
    // picture size.
    bool set_source_rect(int32_t left, int32_t top, int32_t right, int32_t bottom);

private:
    explicit DisplayTarget(QWidget* window);

    std::unique_ptr<platform::render::CDDrawRenderTarget> renderer_;
    std::shared_ptr<TargetLink> link_;
};

}  // namespace pravik
