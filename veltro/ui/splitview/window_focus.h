// The focus of a widget that is about to become a window of its own.
#pragma once

class QWidget;

namespace veltro {

// Clears the focus when it lies on `leaving` or inside it, before `leaving`
// is reparented as a window. Qt moves the focus along with a widget made a
// window, but leaves the window it came from pointing at the focused
// widget; once that widget goes, the old window's next widget to be
// destroyed reads the stale pointer.
void ReleaseFocusBeforeLeavingWindow(QWidget& leaving);

}  // namespace veltro
