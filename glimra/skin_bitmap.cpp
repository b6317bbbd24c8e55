#include "glimra/skin_bitmap.h"

namespace glimra {

SkinBitmap SkinBitmap::placeholder() {
    QImage image(kPlaceholderSide, kPlaceholderSide, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    return SkinBitmap(std::move(image));
}

bool SkinBitmap::supplied() const {
    // Only the size is compared, so a skin's own 10 by 10 picture counts as not supplied, while 10
    // by 11 passes.
    return !image_.isNull() &&
           !(image_.width() == kPlaceholderSide && image_.height() == kPlaceholderSide);
}

const QImage& SkinBitmap::keyed(QRgb key) const {
    // One key is kept at a time; asking for another rebuilds the copy and changes the image behind
    // references returned earlier.
    if (keyed_valid_ && keyed_for_ == key) return keyed_;
    keyed_ = image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb opaque_key = key | 0xFF000000u;
    for (int y = 0; y < keyed_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed_.scanLine(y));
        for (int x = 0; x < keyed_.width(); ++x) {
            if (line[x] == opaque_key) line[x] = 0;
        }
    }
    keyed_for_ = key;
    keyed_valid_ = true;
    return keyed_;
}

}  // namespace glimra
