#include "corvane/shell/main/main_window_warmup.h"

#include "corvane/controls/picture_cache.h"
#include "corvane/lang/skin_folder.h"
#include "corvane/live/control_modules.h"
#include "platform/base/paths.h"

namespace corvane::shell {

void WarmUpMainWindow() {
    // The modules first: the decoding worker loads a picture plugin, and the
    // loader takes one load at a time.
    live::LoadControlModules();
    // Refused a thread, the window decodes its pictures as it shows them.
    controls::WarmPictureCache(
        {platform::paths::resource(lang::SkinDir()), platform::paths::resource("bitmaps")});
}

}  // namespace corvane::shell
