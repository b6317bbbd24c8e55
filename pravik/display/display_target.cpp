#include "pravik/display/display_target.h"

#include <QWidget>

#include "pravik/display/source_rect.h"

namespace pravik {

std::unique_ptr<DisplayTarget> DisplayTarget::create(QWidget* window) {
    if (window == nullptr) return nullptr;
    return std::unique_ptr<DisplayTarget>(new DisplayTarget(window));
}

DisplayTarget::DisplayTarget(QWidget* window)
    : renderer_(std::make_unique<platform::render::CDDrawRenderTarget>(window)),
      link_(std::make_shared<TargetLink>()) {
    link_->target = renderer_.get();
    TargetBinding::bind(window, link_);
}

DisplayTarget::~DisplayTarget() {
    {
        // From here the binding leaves the renderer alone; the renderer's
        // destruction tells it to let go of the widget.
        std::lock_guard lock(link_->mutex);
        link_->target = nullptr;
    }
    renderer_.reset();
}

QWidget* DisplayTarget::window() const {
    return static_cast<QWidget*>(renderer_->Window());
}

void DisplayTarget::clear_screen() {
    link_->cleared = true;
    renderer_->Invalidate();
}

bool DisplayTarget::set_source_rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const std::optional<QRect> rect = clamp_source_rect(
        left, top, right, bottom, renderer_->SourceWidth(), renderer_->SourceHeight());
    if (!rect) return false;
    renderer_->SetZoomRect(*rect);
    // The widget paints the part from now on; a repaint shows it at once
    // without presenting anything anew.
    renderer_->Invalidate();
    return true;
}

}  // namespace pravik
