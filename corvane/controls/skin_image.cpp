/*
 * Finds pictures by name or number, loads them through the shared picture cache, and can turn a
 * key colour transparent.
 */
#include "corvane/controls/skin_image.h"

#include <QString>

#include "corvane/controls/picture_cache.h"
#include "corvane/lang/skin_folder.h"

namespace corvane::controls {

QImage LoadImageFile(const std::filesystem::path& file) {
    return CachedPicture(file);
}

QImage LoadSkinImage(std::string_view name) {
    return LoadImageFile(lang::SkinImagePath(name));
}

QImage LoadProgramBitmap(int id) {
    return LoadImageFile(lang::ProgramBitmapPath(id));
}

QImage WithTransparentColor(const QImage& image, QRgb key) {
    // ARGB32 makes a pixel one QRgb, as the cast below needs, and writing through scanLine
    // detaches the copy, so the caller's image stays as it was.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if ((line[x] & 0x00FFFFFF) == (key & 0x00FFFFFF)) line[x] = 0;
        }
    }
    return result;
}

}  // namespace corvane::controls
