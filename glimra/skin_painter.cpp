/*
 * Puts the shared skin style on one widget, gives the former style back on detach, and finds the
 * skin element the widget is drawn with.
 */
#include "glimra/skin_painter.h"

#include <QWidget>

#include "glimra/painters/skin_style.h"
#include "glimra/skin_store.h"

namespace glimra {

SkinPainter::SkinPainter(QWidget* widget, int32_t type) : widget_(widget), type_(type) {}

SkinPainter::~SkinPainter() = default;

void SkinPainter::attach() {
    attached_ = true;
    if (widget_ == nullptr) return;
    widget_->installEventFilter(this);
    // WA_SetStyle marks a style set on this widget itself; an inherited one needs no saving.
    if (widget_->testAttribute(Qt::WA_SetStyle) && widget_->style() != &skin_style())
        own_style_ = widget_->style();
    widget_->setStyle(&skin_style());
}

void SkinPainter::detach() {
    attached_ = false;
    if (widget_ == nullptr) return;
    widget_->removeEventFilter(this);
    // A style someone else set meanwhile is kept; a null own_style_ returns the widget to the
    // inherited style.
    if (widget_->style() == &skin_style()) widget_->setStyle(own_style_.data());
}

void SkinPainter::forgetWidget() {
    widget_ = nullptr;
    attached_ = false;
}

bool SkinPainter::bindElement(int32_t key, int32_t bound_type) {
    if (SkinStore::instance().findElement(key, bound_type) == nullptr) return false;
    bound_ = true;
    bound_key_ = key;
    bound_type_ = bound_type;
    return true;
}

const SkinElement* SkinPainter::element() const {
    const SkinStore& store = SkinStore::instance();
    if (bound_) {
        // A binding outlives its element, so a missing key falls back to the built-in one.
        if (const SkinElement* e = store.findElement(bound_key_, bound_type_)) return e;
    }
    return store.builtin(type_);
}

}  // namespace glimra
