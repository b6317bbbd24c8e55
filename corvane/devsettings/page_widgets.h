// Small helpers the settings pages share to build their widgets and talk to
// the person.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <string_view>

class QLabel;
class QWidget;
class QComboBox;
class QLineEdit;

namespace corvane::controls {
class PngButton;
}

namespace corvane::devsettings {

// A label with a language text at a place of the page.
QLabel* PageLabel(QWidget* page, std::string_view key, int x, int y, int width, int height = 20);
// An edit whose spoken name is the language text of `name_key`.
QLineEdit* PageEdit(QWidget* page, std::string_view name_key, const char* object_name, int x, int y,
                    int width, int height = 22);
// A drop-down list whose spoken name is the language text of `name_key`.
QComboBox* PageCombo(QWidget* page, std::string_view name_key, const char* object_name, int x,
                     int y, int width, int height = 22);
// A picture button of the image folder with a language text.
// What a page button shows: the words of `key` over its picture, or its
// picture alone (then `key` is its tooltip and spoken name).
enum class ButtonFace { kWords = 0, kPicture };
controls::PngButton* PageButton(QWidget* page, std::string_view picture, std::string_view key,
                                const char* object_name, int x, int y,
                                ButtonFace face = ButtonFace::kWords);

// A label showing the text of `key` at `rect` (an empty rect: sized to it),
// with an object name.
QLabel* MakeKeyLabel(QWidget* parent, std::string_view key, const QRect& rect,
                     const char* object_name);
// Draws `widget`'s text (labels and flat buttons) in `colour`.
void SetTextColour(QWidget* widget, QRgb colour);
// Gives `widget` the spoken name of the language text of `key`.
void NameByKey(QWidget* widget, std::string_view key);

// An information box with the client's caption.
void PageNotice(std::string_view key, QWidget* parent);
// A question with Yes and No; true for Yes.
bool PageAsk(std::string_view key, QWidget* parent);

}  // namespace corvane::devsettings
