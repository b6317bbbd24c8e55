// The demonstration account is shown, never changed: while it is logged in,
// every page refuses every change. This is the one check they all ask, so the
// rule lives in one place.
#pragma once

#include <initializer_list>

class QWidget;

namespace corvane::app {

// True while the demonstration account is logged in.
bool ChangesRefused();

// Disables each widget while the demonstration account is logged in (a page
// calls it for its changing commands when it initialises); leaves them as
// they are otherwise.
void DisableWhileDemo(std::initializer_list<QWidget*> widgets);

}  // namespace corvane::app
