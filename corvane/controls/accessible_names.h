// Every control a person can use has a name a screen reader can say: its
// visible text, or the text it was given for that purpose. This finds the
// ones that have none, so each window's test can insist on it.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace corvane::controls {

// The name a screen reader says for `widget` (accessible name, else its
// visible text), empty when there is none.
QString SpokenName(const QWidget* widget);

// Object names (or class names when unnamed) of the usable controls below
// `root` (buttons, edits, lists, combo and spin boxes, sliders and the
// client's own controls) that are visible, enabled and have no spoken name.
QStringList ControlsWithoutNames(const QWidget* root);

}  // namespace corvane::controls
