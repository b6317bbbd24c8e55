// The picture buttons of the bar and the viewers: named, with the picture's
// accessible name, and free to take whatever size their host gives them.
#pragma once

#include <QString>
#include <string_view>

#include "corvane/controls/png_button.h"

namespace corvane::messages {

controls::PngButton* MakePictureButton(QWidget* parent, const QString& object_name,
                                       std::string_view picture, std::string_view name_key);

}  // namespace corvane::messages
