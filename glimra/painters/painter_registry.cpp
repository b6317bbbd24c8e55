#include "glimra/painters/painter_registry.h"

#include <memory>

#include "glimra/painters/button_painters.h"
#include "glimra/painters/control_painters.h"
#include "glimra/skin_manager.h"

namespace glimra {

void register_builtin_painters(SkinManager& manager) {
    manager.registerPainter(
        1, [](QWidget* w, int32_t type) { return std::make_unique<PushButtonPainter>(w, type); });
    for (int32_t type : {7, 8})
        manager.registerPainter(
            type, [](QWidget* w, int32_t t) { return std::make_unique<CheckPainter>(w, t); });
    manager.registerPainter(
        14, [](QWidget* w, int32_t type) { return std::make_unique<GroupBoxPainter>(w, type); });
}

}  // namespace glimra
