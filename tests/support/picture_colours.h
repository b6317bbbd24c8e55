// What colours a picture shows: how many (one for a black or empty area,
// many for a video picture), and how much of an area one colour covers (a
// camera whose picture is one colour is told apart from every colour the
// program paints itself).
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace test_support {

// Counts up to 1000.
inline int colour_count(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> seen;
    for (int y = 0; y < rgb.height() && seen.size() < 1000; ++y) {
        for (int x = 0; x < rgb.width(); ++x)
            seen.insert(rgb.pixel(x, y) & 0xFFFFFFu);
    }
    return static_cast<int>(seen.size());
}

// The share of `area` (every second pixel in each direction) whose colour
// lies within `tolerance` of `colour` in each of red, green and blue; 0 for
// an area outside the image.
inline double colour_share(const QImage& image, const QRect& area, QRgb colour,
                           int tolerance = 40) {
    const QRect inside = area & image.rect();
    if (inside.width() < 2 || inside.height() < 2) return 0;
    int64_t near = 0;
    int64_t all = 0;
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            ++all;
            if (std::abs(qRed(p) - qRed(colour)) <= tolerance &&
                std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
                ++near;
        }
    }
    return static_cast<double>(near) / static_cast<double>(all);
}

// The largest rectangle of `picture`'s shape centred in `area`: what a
// picture covers however it is fitted (kept in shape or stretched).
inline QRect fitted_rect(const QRect& area, const QSize& picture) {
    if (picture.isEmpty() || area.isEmpty()) return QRect();
    const QSize size = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
}

}  // namespace test_support
