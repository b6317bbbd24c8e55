#include "corvane/shell/startup/skin_library.h"

#include <dlfcn.h>

#include "platform/base/debug.h"

namespace corvane::shell {

namespace {

using LoadSkinFunction = int (*)(const char*);

}  // namespace

SkinLibrary::SkinLibrary(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    const std::filesystem::path file = folder / kSkinLibraryName;
    std::error_code ec;
    // An absolute path only: dlopen must not look along a search path for a
    // library that is not the one beside the program.
    if (!file.is_absolute() || !std::filesystem::is_regular_file(file, ec)) return;
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) platform::debug_log("skin library not loaded: %s", ::dlerror());
}

SkinLibrary::~SkinLibrary() {
    if (handle_) ::dlclose(handle_);
}

bool SkinLibrary::Apply(const std::string& theme) const {
    if (!handle_) return false;
    auto function = reinterpret_cast<LoadSkinFunction>(::dlsym(handle_, kSkinFunctionName));
    if (!function) return false;
    function(theme.c_str());
    return true;
}

std::filesystem::path SkinLibrary::ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path SkinLibrary::ThemePath() {
    return ProgramFolder() / "skins" / kThemeFileName;
}

}  // namespace corvane::shell
