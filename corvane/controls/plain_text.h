// Texts from outside (a device's serial number, a file name a server chose)
// in the places where Qt guesses the format from the text: a tooltip shows
// rich text when the text looks like markup, and rich text loads the
// pictures it names (<img src="/dev/zero"> reads that file on the GUI
// thread). Labels that show such texts are set to Qt::PlainText where they
// are made; tooltips take their text through this.
#pragma once

#include <QString>

namespace corvane::controls {

// A tooltip that shows `text` exactly, whatever it contains.
QString PlainToolTip(const QString& text);

}  // namespace corvane::controls
