// The part of the picture a target shows, as the caller asks for it.
#pragma once

#include <cstdint>
#include <optional>

#include <QRect>

namespace pravik {

// (left, top, right, bottom) clamped into a width x height picture, compared
// as signed numbers: a negative right or bottom stays negative and so makes
// the rectangle empty. Empty (after clamping) or inverted: nullopt.
std::optional<QRect> clamp_source_rect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       uint32_t width, uint32_t height);

}  // namespace pravik
