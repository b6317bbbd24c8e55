// What the main window needs that workers can get ready before it is made.
#pragma once

namespace corvane::shell {

// Starts, off the GUI thread, decoding the chosen image folder and the
// program bitmaps into the picture cache (corvane/controls/picture_cache.h)
// and loading the live panel's control modules (no object of theirs is
// made). The login dialog starts it, so the main window that follows it
// finds its pictures decoded and its modules loaded.
void WarmUpMainWindow();

}  // namespace corvane::shell
