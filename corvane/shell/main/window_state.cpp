/*
 * Three flags remember whether a minimized window came from the maximized state. OnMinimize clears
 * restored_ in that case, and the next OnRestore reads this, returns true and marks the window
 * maximized again.
 */
#include "corvane/shell/main/window_state.h"

namespace corvane::shell {

void WindowStateRules::OnMaximize() {
    restored_ = true;
    is_maximized_ = true;
    was_maximized_ = true;
}

void WindowStateRules::OnMinimize() {
    // Both flags count: after OnRestore has returned true, only is_maximized_ is still set.
    if (was_maximized_ || is_maximized_) {
        restored_ = false;
        was_maximized_ = true;
    } else {
        was_maximized_ = false;
        restored_ = true;
    }
}

bool WindowStateRules::OnRestore() {
    if (was_maximized_ && !restored_) {
        restored_ = true;
        was_maximized_ = false;
        // Shown maximized again.
        is_maximized_ = true;
        return true;
    }
    is_maximized_ = false;
    was_maximized_ = false;
    restored_ = true;
    return false;
}

}  // namespace corvane::shell
