// Gives the skin manager the painter of every control type that has one.
#pragma once

namespace glimra {

class SkinManager;

void register_builtin_painters(SkinManager& manager);

}  // namespace glimra
