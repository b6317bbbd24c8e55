// The P2P side of devsim: one `P2pDevice` per simulated device, with
// consecutive UDP ports and serial numbers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/devsim/p2p_device.h"

namespace devsim {

class P2pService {
public:
    P2pService(P2pConfig config, P2pCommandHandlerFactory factory)
        : config_(std::move(config)), factory_(std::move(factory)) {}
    ~P2pService() { stop(); }
    P2pService(const P2pService&) = delete;
    P2pService& operator=(const P2pService&) = delete;

    bool start(std::string* error);
    void stop();
    const std::vector<std::unique_ptr<P2pDevice>>& devices() const { return devices_; }
    // Devices registered with the rendezvous server right now.
    int registered() const;
    int links_made() const;

private:
    P2pConfig config_;
    P2pCommandHandlerFactory factory_;
    std::vector<std::unique_ptr<P2pDevice>> devices_;
};

}  // namespace devsim
