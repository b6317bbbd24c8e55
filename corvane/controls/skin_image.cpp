#include "corvane/controls/skin_image.h"

#include <QString>

#include "corvane/lang/skin_folder.h"

namespace corvane::controls {

QImage LoadImageFile(const std::filesystem::path& file) {
    if (file.empty()) return {};
    return QImage(QString::fromStdString(file.string()));
}

QImage LoadSkinImage(std::string_view name) {
    return LoadImageFile(lang::SkinImagePath(name));
}

QImage LoadProgramBitmap(int id) {
    return LoadImageFile(lang::ProgramBitmapPath(id));
}

}  // namespace corvane::controls
