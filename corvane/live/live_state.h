// The video wall's program-wide values: the layout the person chose last on
// the tool strip, and whether the tool strip put the wall in full screen.
// Read and written from the GUI thread and from workers, hence atomic.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvane::live {

extern std::atomic<uint8_t> g_panes1;
extern std::atomic<uint8_t> g_panes4;
extern std::atomic<uint8_t> g_panes9;
extern std::atomic<uint8_t> g_panes16;
extern std::atomic<uint8_t> g_panes36;
// 1 once the tool strip's full-screen button was used; cleared when the
// main window or the device list leaves full screen.
extern std::atomic<int32_t> g_stripFullScreen;

// Sets the flag of a layout (1, 4, 9, 16 or 36 panes) and clears the others;
// any other count clears all five.
void SetPaneLayout(int32_t panes);
// The panes a snapshot or recording of all panes covers: 36, 16, 9, 4 or 1
// by the first flag set in that order, `fallback` when none is.
int32_t PanesOfLayout(int32_t fallback);

}  // namespace corvane::live
