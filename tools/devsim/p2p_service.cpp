/*
 * Runs the simulated P2P devices as one group and sums their statistics. A start that fails part
 * way takes down the devices already running, so the group ends up either complete or empty.
 */
#include "tools/devsim/p2p_service.h"

#include "platform/base/clock.h"

namespace devsim {

bool P2pService::start(std::string* error) {
    for (int i = 0; i < config_.devices; ++i) {
        auto device = std::make_unique<P2pDevice>(config_, i, factory_);
        if (!device->start(error)) {
            stop();
            return false;
        }
        devices_.push_back(std::move(device));
    }
    return true;
}

void P2pService::stop() {
    // One linger for all devices rather than one each.
    bool linger = false;
    // Sockets are released only after the shared wait, so a device that needs the linger still has
    // its socket during it.
    for (auto& d : devices_) {
        d->halt();
        linger = linger || d->needs_linger();
    }
    if (linger) platform::sleep_ms(P2pDevice::kReliableLingerMs);
    for (auto& d : devices_)
        d->release_socket();
    devices_.clear();
}

int P2pService::registered() const {
    int n = 0;
    for (const auto& d : devices_)
        n += d->stats().registered ? 1 : 0;
    return n;
}

int P2pService::links_made() const {
    int n = 0;
    for (const auto& d : devices_)
        n += d->stats().links_made;
    return n;
}

}  // namespace devsim
