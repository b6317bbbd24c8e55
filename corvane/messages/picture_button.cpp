#include "corvane/messages/picture_button.h"

namespace corvane::messages {

controls::PngButton* MakePictureButton(QWidget* parent, const QString& object_name,
                                       std::string_view picture, std::string_view name_key) {
    auto* button = new controls::PngButton(parent);
    button->setObjectName(object_name);
    button->LoadSkinPng(picture);
    // Loading fixes the size to one picture frame; the hosts lay them out.
    button->setMinimumSize(0, 0);
    button->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    button->SetAccessibleKey(name_key);
    return button;
}

}  // namespace corvane::messages
