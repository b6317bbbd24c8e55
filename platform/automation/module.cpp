// Loading control modules and their entry points.
#include <dlfcn.h>

#include <filesystem>

#include "platform/automation/automation.h"

namespace platform::automation {

bool load_module(const std::string& path, std::string* error) {
    dlerror();
    // The handle is dropped on purpose: the module stays loaded for the life
    // of the process, since objects it made may outlive any one caller.
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr) return true;
    if (error) {
        const char* text = dlerror();
        *error = text ? text : "cannot load " + path;
    }
    return false;
}

std::string module_directory(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || !*info.dli_fname) return {};
    std::error_code ec;
    std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) file = info.dli_fname;
    return file.parent_path().string();
}

int32_t module_register_server() {
    return 0;
}

int32_t module_unregister_server() {
    return 0;
}

const Factory* module_class_object(const char* clsid) {
    if (clsid == nullptr) return nullptr;
    const std::optional<Guid> id = Guid::parse(clsid);
    if (!id) return nullptr;
    return ClassRegistry::process().factory_of(*id);
}

int32_t module_can_unload_now() {
    return 1;
}

}  // namespace platform::automation
