// A render target of the display exports: the renderer's target for a
// caller's widget, bound to it by the renderer's window binding with the
// display library's ways: the widget paints itself under the picture, the
// picture's zoom is the caller's (no overview), and each present passes
// through the draw callback on its way to the widget.
#pragma once

#include <atomic>
#include <memory>

#include "platform/media/render/render_target.h"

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

    // What the binding's hooks share with the target; outlives either.
    struct Shared {
        std::atomic<bool> cleared{false};     // paint black until the next present
        std::atomic<bool> forwarding{false};  // a changed present is on its way
    };

private:
    explicit DisplayTarget(QWidget* window);

    // Shared with the binding, which reaches it only while this owner keeps
    // it.
    std::shared_ptr<platform::render::CDDrawRenderTarget> renderer_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace pravik
