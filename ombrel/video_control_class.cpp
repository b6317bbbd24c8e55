#include "ombrel/video_control_class.h"

#include <iostream>
#include <mutex>
#include <string>

#include "ombrel/ombrel.h"

namespace ombrel {

namespace am = platform::automation;

std::unique_ptr<am::Dispatch> create_video_control() {
    am::ClassRegistry& registry = am::ClassRegistry::process();
    if (!registry.contains(kVideoControlProgId)) {
        static std::once_flag loaded;
        std::call_once(loaded, [] {
            const std::string dir =
                am::module_directory(reinterpret_cast<const void*>(&create_video_control));
            if (dir.empty()) return;
            std::string error;
            if (!am::load_module(dir + "/" + kVideoControlModule, &error)) {
                std::cerr << "ombrel: " << error << '\n';
            }
        });
    }
    return registry.create(kVideoControlProgId);
}

}  // namespace ombrel
