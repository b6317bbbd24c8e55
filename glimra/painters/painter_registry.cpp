/*
 * Connects control type numbers to painter classes by handing the skin manager one factory per
 * number. Nothing is constructed during registration; a painter is made when its factory is called
 * with a widget.
 */
#include "glimra/painters/painter_registry.h"

#include <memory>

#include "glimra/painters/button_painters.h"
#include "glimra/painters/control_painters.h"
#include "glimra/painters/dialog_painter.h"
#include "glimra/painters/scroll_bar_painter.h"
#include "glimra/painters/text_painters.h"
#include "glimra/skin_manager.h"

namespace glimra {
namespace {

// The lambda captures nothing, since P is fixed at compile time. It passes the type number on to
// the painter, so a class registered under several numbers, such as ListPainter for 5, 15 and 16,
// still receives the one it was made for.
template <typename P>
void add(SkinManager& manager, int32_t type) {
    manager.registerPainter(type, [](QWidget* w, int32_t t) -> std::unique_ptr<SkinPainter> {
        return std::make_unique<P>(w, t);
    });
}

}  // namespace

void register_builtin_painters(SkinManager& manager) {
    add<PushButtonPainter>(manager, 1);
    add<EditPainter>(manager, 2);
    add<ComboPainter>(manager, 3);
    add<ScrollBarPainter>(manager, 4);
    add<ListPainter>(manager, 5);
    add<StaticPainter>(manager, 6);
    add<CheckPainter>(manager, 7);
    add<CheckPainter>(manager, 8);
    add<DialogPainter>(manager, 9);
    add<ProgressPainter>(manager, 10);
    add<SpinPainter>(manager, 12);
    add<SliderPainter>(manager, 13);
    add<GroupBoxPainter>(manager, 14);
    add<ListPainter>(manager, 15);
    add<ListPainter>(manager, 16);
    add<ToolTipPainter>(manager, 17);
    add<HeaderPainter>(manager, 18);
}

}  // namespace glimra
