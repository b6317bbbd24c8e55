// The link library's client start-up, once per process.
#include <mutex>

#include "veltro/device/p2p/p2p_device.h"

namespace veltro {

int32_t P2pClientInitOnce(const std::string& server_host) {
    static std::mutex mutex;
    static bool done = false;
    std::lock_guard lock(mutex);
    if (done) return 0;
    done = true;
    return KVP2pClientInit(server_host.empty() ? nullptr : server_host.c_str(), nullptr);
}

}  // namespace veltro
