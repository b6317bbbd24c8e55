// What the main window needs, got ready before it is made.
#pragma once

namespace corvane::shell {

// Loads the live panel's control modules (no object of theirs is made; see
// live::LoadControlModules) and starts, off the GUI thread, decoding the
// chosen image folder and the program bitmaps into the picture cache
// (corvane/controls/picture_cache.h). The login dialog calls it before it is
// shown, so the main window that follows it finds its modules loaded and its
// pictures decoded.
void WarmUpMainWindow();

}  // namespace corvane::shell
