// Small builders the settings pages share: a label from a language key at a
// place, and the line colour of the pages' separators.
#pragma once

#include <QColor>
#include <QRect>
#include <string_view>

class QLabel;
class QWidget;

namespace corvane::devsettings {

inline constexpr QRgb kPageLineColour = qRgb(195, 195, 195);

// A label showing the text of `key` at `rect` (an empty rect: sized to it).
QLabel* MakeKeyLabel(QWidget* parent, std::string_view key, const QRect& rect,
                     const char* object_name);

// Draws `widget`'s text (labels and flat buttons) in `colour`.
void SetTextColour(QWidget* widget, QRgb colour);

// Gives `widget` the spoken name of the language text of `key`.
void NameByKey(QWidget* widget, std::string_view key);

}  // namespace corvane::devsettings
