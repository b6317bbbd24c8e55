// The process-wide draw callback of the display exports.
#pragma once

#include "pravik/pravik.h"

namespace pravik {

void set_draw_callback(ZKD_DrawCallback callback);
ZKD_DrawCallback draw_callback();

}  // namespace pravik
