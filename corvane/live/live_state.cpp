/*
 * Holds the chosen layout as one flag per pane count; the setter rewrites all five, each from its
 * own comparison, so a count such as 25 leaves none set and the reader returns its fallback.
 */
#include "corvane/live/live_state.h"

namespace corvane::live {

std::atomic<uint8_t> g_panes1{0};
std::atomic<uint8_t> g_panes4{0};
std::atomic<uint8_t> g_panes9{0};
std::atomic<uint8_t> g_panes16{0};
std::atomic<uint8_t> g_panes36{0};
std::atomic<int32_t> g_stripFullScreen{0};

void SetPaneLayout(int32_t panes) {
    g_panes1 = panes == 1;
    g_panes4 = panes == 4;
    g_panes9 = panes == 9;
    g_panes16 = panes == 16;
    g_panes36 = panes == 36;
}

int32_t PanesOfLayout(int32_t fallback) {
    if (g_panes36) return 36;
    if (g_panes16) return 16;
    if (g_panes9) return 9;
    if (g_panes4) return 4;
    if (g_panes1) return 1;
    return fallback;
}

}  // namespace corvane::live
