// A label's words to the accessibility interface as text, not only as its
// name: a screen reader can then read them by character, word and line, and
// a tool that walks the program sees where each character lies, so a text
// that runs past its label's edge (which Qt cuts there) shows as such.
#pragma once

#include <QRect>
#include <QString>

class QLabel;

namespace corvane::controls {

// Puts the labels' interface in place for the whole program; call once the
// application object exists, before any window shows.
void InstallLabelTextAccess();

// The text `label` shows (rich text as plain text, a mnemonic's '&'
// dropped), as the interface gives it.
QString LabelShownText(const QLabel& label);

// Where the character at `offset` of the shown text lies in `label`'s own
// coordinates, as the label lays its text out, nothing cut: outside the
// label when the label is too small for it. Null when out of range.
QRect LabelCharacterRect(const QLabel& label, int offset);

}  // namespace corvane::controls
