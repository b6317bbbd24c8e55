/*
 * The skin folder is looked up at the call, so the skin must be chosen before
 * WarmMainWindowPictures runs.
 */
#include "corvane/shell/main/main_window_pictures.h"

#include "corvane/controls/picture_cache.h"
#include "corvane/lang/skin_folder.h"
#include "platform/base/paths.h"

namespace corvane::shell {

void WarmMainWindowPictures() {
    controls::WarmPictureCache(
        {platform::paths::resource(lang::SkinDir()), platform::paths::resource("bitmaps")});
}

}  // namespace corvane::shell
