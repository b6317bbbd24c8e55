#include "veltro/ui/splitview/window_focus.h"

#include <QWidget>

namespace veltro {

void ReleaseFocusBeforeLeavingWindow(QWidget& leaving) {
    QWidget* focus = leaving.window()->focusWidget();
    // Cleared while still inside its window: every ancestor lets go of it.
    if (focus != nullptr && (focus == &leaving || leaving.isAncestorOf(focus))) focus->clearFocus();
}

}  // namespace veltro
