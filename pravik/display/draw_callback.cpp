/*
 * Keeps one process-wide callback pointer in an atomic, so setting and reading it need no lock.
 */
#include "pravik/display/draw_callback.h"

#include <atomic>

namespace pravik {
namespace {
std::atomic<ZKD_DrawCallback> g_callback{nullptr};
}

void set_draw_callback(ZKD_DrawCallback callback) {
    g_callback.store(callback);
}

ZKD_DrawCallback draw_callback() {
    return g_callback.load();
}

}  // namespace pravik
