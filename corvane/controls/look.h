// The program's one look, set once at start-up for every window of the
// process (the client's and those of the controls it hosts): one sans-serif
// font for Latin and Chinese text, one palette (look_colours.h) and a style
// (Fusion with flat, rounded buttons, flat table headers with bold headings,
// scroll bars and sliders drawn in the look's colours) for the standard
// widgets. Windows take their colours from the palette's roles
// rather than colours of their own. A style rather than an application
// style sheet: a style sheet is worked out again for every widget made,
// which stalls the GUI thread as the main window makes its pages.
#pragma once

#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;
class QStyle;

namespace corvane::controls::look {

// The font families in the order they are asked for: the first one
// installed draws both languages (scripts/setup installs it), the others
// are sans-serif stand-ins.
QStringList FontFamilies();

// The program's font at `point_size` (the application's size when 0), or
// at `pixel_size` pixels.
QFont Font(int point_size = 0, bool bold = false);
QFont PixelFont(int pixel_size, bool bold = false);

QPalette Palette();
// A new instance of the look's style (the caller owns it).
QStyle* Style();

// Puts the look in place for the whole application: the style, the font
// and the palette. Start-up calls it before the first window is made.
void Apply(QApplication& app);

}  // namespace corvane::controls::look
