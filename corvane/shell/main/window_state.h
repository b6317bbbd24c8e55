// The window-state rules of the main window, as a small state machine apart
// from the window so they can be checked without a window manager.
//
// Two program-wide flags carry the state between commands (was-maximized and
// restored) beside the window's own is-maximized flag.
#pragma once

namespace corvane::shell {

class WindowStateRules {
public:
    // The window was maximized.
    void OnMaximize();
    // The window was minimized.
    void OnMinimize();
    // The window is being restored; true when it was minimized from the
    // maximized state, so it must come back maximized (and then the rules
    // have already updated themselves); false for an ordinary restore (the
    // flags are then those of a normal window).
    bool OnRestore();

    bool is_maximized() const { return is_maximized_; }
    bool was_maximized() const { return was_maximized_; }
    bool restored() const { return restored_; }

private:
    bool is_maximized_ = false;
    bool was_maximized_ = false;
    bool restored_ = false;
};

}  // namespace corvane::shell
