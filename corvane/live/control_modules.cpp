#include "corvane/live/control_modules.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/automation/automation.h"

namespace corvane::live {

namespace am = platform::automation;
namespace fs = std::filesystem;

namespace {

// Where a control module may be: $CORVANE_CONTROL_DIR, the "lib" folder next
// to the program's folder, and the program's folder itself.
std::vector<fs::path> ModuleFolders() {
    std::vector<fs::path> folders;
    if (const char* dir = std::getenv("CORVANE_CONTROL_DIR"); dir && *dir)
        folders.emplace_back(dir);
    const fs::path own = am::module_directory(reinterpret_cast<const void*>(&EnsureControlClass));
    if (!own.empty()) {
        folders.push_back(own.parent_path() / "lib");
        folders.push_back(own);
    }
    return folders;
}

}  // namespace

void LoadControlModules() {
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        // The facade loads the video control from its own folder when it
        // first needs it: the same module is loaded here.
        for (const fs::path& folder : ModuleFolders()) {
            std::error_code ec;
            if (!fs::exists(folder / kFacadeModule, ec)) continue;
            if (!am::load_module((folder / kFacadeModule).string())) return;
            if (fs::exists(folder / kVideoControlModule, ec))
                am::load_module((folder / kVideoControlModule).string());
            return;
        }
    });
}

bool EnsureControlClass(std::string_view prog_id, std::string_view module, std::string* error) {
    static std::mutex loading;
    std::lock_guard lock(loading);
    am::ClassRegistry& registry = am::ClassRegistry::process();
    if (registry.contains(prog_id)) return true;
    std::string why = "no " + std::string(module) + " found";
    for (const fs::path& folder : ModuleFolders()) {
        const fs::path path = folder / module;
        std::error_code ec;
        if (!fs::exists(path, ec)) continue;
        if (am::load_module(path.string(), &why) && registry.contains(prog_id)) return true;
    }
    if (error) *error = why;
    return false;
}

}  // namespace corvane::live
