// The main window's pictures, decoded on a worker before the window is made.
#pragma once

namespace corvane::shell {

// Starts decoding the chosen image folder and the program bitmaps into the
// picture cache (corvane/controls/picture_cache.h), off the GUI thread. The
// login dialog starts it, so the main window that follows it finds its
// pictures decoded.
void WarmMainWindowPictures();

}  // namespace corvane::shell
