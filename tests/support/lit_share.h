// How much of a picture is lit: the referee of "the pane shows a picture",
// since a wall without video is black.
#pragma once

#include <QImage>
#include <cstdint>

namespace test_support {

// The share of pixels (every second one in each direction) brighter than
// near-black, above `bottom_margin` rows at the bottom.
inline double lit_share(const QImage& image, int bottom_margin = 0) {
    const int height = image.height() - bottom_margin;
    if (height <= 1 || image.width() <= 1) return 0;
    int64_t lit = 0;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qGray(image.pixel(x, y)) > 24) ++lit;
    return static_cast<double>(lit) / (static_cast<double>(height / 2) * (image.width() / 2));
}

}  // namespace test_support
