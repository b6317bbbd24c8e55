// The client's whole run: one instance per user, the first-run step, the
// language and its image folder, the outside skin library, the login dialog,
// then the main window.
#pragma once

namespace corvane::shell {

// Runs the client inside an existing QApplication; returns the process's
// exit code. A second start for the same user returns 0 at once, without a
// word; so does a login dialog that ends without a login.
int RunClient();

}  // namespace corvane::shell
