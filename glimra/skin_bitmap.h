// One picture of a skin element.
#pragma once

#include <QColor>
#include <QImage>
#include <cstdint>

namespace glimra {

// Side of the placeholder bitmap: painters take a bitmap of exactly this size
// as one the skin does not supply.
inline constexpr int kPlaceholderSide = 10;

// Windows colour value 0x00BBGGRR, as skin files store colours.
inline QRgb rgb_from_colorref(uint32_t colorref) {
    return qRgb(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

class SkinBitmap {
public:
    SkinBitmap() = default;
    explicit SkinBitmap(QImage image) : image_(std::move(image)) {}

    static SkinBitmap placeholder();

    // Null when the skin's section was damaged.
    const QImage& image() const { return image_; }
    bool empty() const { return image_.isNull(); }
    // Supplied by the skin: present and not of the placeholder's size.
    bool supplied() const;
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    // The picture with every pixel of `key` transparent; made once per key
    // colour and kept, since painters blit the same pictures on every paint.
    const QImage& keyed(QRgb key) const;

private:
    QImage image_;
    mutable QImage keyed_;
    mutable QRgb keyed_for_ = 0;
    mutable bool keyed_valid_ = false;
};

}  // namespace glimra
