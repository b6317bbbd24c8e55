// The lines a file's name is shown on in a narrow list: broken where a
// person would break it, never inside a number.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace corvane::recordings {

// `name` on at most `max_lines` lines of `width` pixels. A line ends where
// the name's parts meet (at " ", "_" or ",", before "(", after ")"), else
// after a "-" or before the extension's ".", and only where none of those
// fits between other characters; never between two digits.
// What does not fit on the last line is cut with an ellipsis (the whole
// name is the row's tooltip and accessible text).
QStringList NameLines(const QString& name, const QFontMetrics& metrics, int width, int max_lines);

}  // namespace corvane::recordings
