/*
 * Cuts a rectangle given by its edges down to the picture and returns it as position and size.
 */
#include "pravik/display/source_rect.h"

#include <algorithm>

namespace pravik {

std::optional<QRect> clamp_source_rect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       uint32_t width, uint32_t height) {
    const int64_t l = std::max<int64_t>(left, 0);
    const int64_t t = std::max<int64_t>(top, 0);
    // For width 640, right 700 becomes 640; 64 bits hold both the signed edge and the unsigned
    // width exactly.
    const int64_t r = std::min<int64_t>(right, width);
    const int64_t b = std::min<int64_t>(bottom, height);
    if (r <= l || b <= t) return std::nullopt;
    return QRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l),
                 static_cast<int>(b - t));
}

}  // namespace pravik
