#include "corvane/shell/main/main_window_warmup.h"

#include "corvane/controls/picture_cache.h"
#include "corvane/lang/skin_folder.h"
#include "corvane/live/control_modules.h"
#include "platform/base/paths.h"

namespace corvane::shell {

void WarmUpMainWindow() {
    controls::WarmPictureCache(
        {platform::paths::resource(lang::SkinDir()), platform::paths::resource("bitmaps")});
    live::PreloadControlModules();
}

}  // namespace corvane::shell
