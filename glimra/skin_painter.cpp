#include "glimra/skin_painter.h"

#include <QWidget>

#include "glimra/painters/skin_style.h"
#include "glimra/skin_store.h"

namespace glimra {

SkinPainter::SkinPainter(QWidget* widget, int32_t type) : widget_(widget), type_(type) {}

SkinPainter::~SkinPainter() = default;

void SkinPainter::attach() {
    attached_ = true;
}

void SkinPainter::detach() {
    attached_ = false;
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
        if (const SkinElement* e = store.findElement(bound_key_, bound_type_)) return e;
    }
    return store.builtin(type_);
}

}  // namespace glimra
