// Loading the client's pictures: images of the language's image folder by
// name, and the program bitmaps by number (corvane/lang/skin_folder.h).
// A missing or unreadable file gives a null image; nothing is reported.
// Each file is decoded once and shared (picture_cache.h).
#pragma once

#include <QColor>
#include <QImage>
#include <filesystem>
#include <string_view>

namespace corvane::controls {

QImage LoadImageFile(const std::filesystem::path& file);
// `name` such as "\login\sure.png" in the chosen image folder.
QImage LoadSkinImage(std::string_view name);
// Program bitmap `id` ("bitmaps/<id>.png").
QImage LoadProgramBitmap(int id);

// `image` with every pixel of colour `key` (alpha ignored) transparent, the
// way bitmaps without an alpha channel mark what is not drawn.
QImage WithTransparentColor(const QImage& image, QRgb key);

}  // namespace corvane::controls
