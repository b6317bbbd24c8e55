// How many colours a picture shows: one for a black or empty area, many for
// a video picture. Counts up to 1000.
#pragma once

#include <QImage>
#include <set>

namespace test_support {

inline int colour_count(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> seen;
    for (int y = 0; y < rgb.height() && seen.size() < 1000; ++y) {
        for (int x = 0; x < rgb.width(); ++x)
            seen.insert(rgb.pixel(x, y) & 0xFFFFFFu);
    }
    return static_cast<int>(seen.size());
}

}  // namespace test_support
