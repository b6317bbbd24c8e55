#include "glimra/painters/painter_registry.h"

#include <memory>

#include "glimra/painters/button_painters.h"
#include "glimra/painters/control_painters.h"
#include "glimra/painters/dialog_painter.h"
#include "glimra/painters/scroll_bar_painter.h"
#include "glimra/skin_manager.h"

namespace glimra {
namespace {

template <typename P>
void add(SkinManager& manager, int32_t type) {
    manager.registerPainter(type, [](QWidget* w, int32_t t) -> std::unique_ptr<SkinPainter> {
        return std::make_unique<P>(w, t);
    });
}

}  // namespace

void register_builtin_painters(SkinManager& manager) {
    add<PushButtonPainter>(manager, 1);
    add<CheckPainter>(manager, 7);
    add<CheckPainter>(manager, 8);
    add<GroupBoxPainter>(manager, 14);
    add<SpinPainter>(manager, 12);
    add<ComboPainter>(manager, 3);
    add<ProgressPainter>(manager, 10);
    add<SliderPainter>(manager, 13);
    add<ScrollBarPainter>(manager, 4);
    add<DialogPainter>(manager, 9);
    for (int32_t type : {2, 5, 15, 16})
        add<EditPainter>(manager, type);
}

}  // namespace glimra
