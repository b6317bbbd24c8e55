// The client's whole run: one instance per user, the first-run step, the
// language and its image folder, the outside skin library, the login dialog,
// then the main window.
#pragma once

#include <string>
#include <vector>

namespace corvane::shell {

// Runs the client inside an existing QApplication; returns the process's
// exit code. A second start for the same user returns 0 at once, without a
// word; so does a login dialog that ends without a login. A data folder that
// cannot be used (a file or a dangling link in its place, a lock file that
// cannot be opened) is said on stderr and in a message box, and the exit
// code is 1.
// `args` is the command line without the program's name; its settings
// options (--setting Section.Key=value, --settings-file PATH) are taken.
int RunClient(std::vector<std::string> args = {});

// The line the program writes on stderr, in the system's language, when the
// system refused it a thread its start needs (it then ends with status 1).
// Needs no application object.
std::string ThreadsRefusedLine();

}  // namespace corvane::shell
