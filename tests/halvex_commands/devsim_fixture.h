// A connection over loopback TCP to devsim's P2P answers, in this process:
// the device end is devsim's link (reader thread, keep-alive echo, handler);
// the client end is a connection made without link set-up.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "halvex/conn/connection_registry.h"
#include "halvex/conn/tcp_transport.h"
#include "halvex/kvp2p.h"
#include "platform/base/net.h"
#include "tests/support/loopback.h"
#include "tools/devsim/p2p_answers.h"
#include "tools/devsim/p2p_link.h"

namespace halvex_test {

// One simulated device with its answers, and links to it.
class SimulatedDevice {
public:
    explicit SimulatedDevice(devsim::P2pAnswerConfig config) : answers_(std::move(config)) {}

    bool load(std::string* error) { return answers_.load(error); }
    devsim::P2pAnswers& answers() { return answers_; }

    // A new link to the device; the client's connection on it.
    P2pConnection* connect(const halvex::conn::ConnectionOptions& options = {}) {
        auto [client, device] = test_support::loopback_tcp_pair();
        if (!client || !device) return nullptr;
        devsim::P2pLinkInfo info;
        info.serial = "DS0000000001";
        info.kind = devsim::P2pLinkKind::kTcp;
        info.user = "admin";
        links_.push_back(std::make_unique<devsim::P2pLink>(
            std::make_unique<halvex::conn::TcpTransport>(std::move(device)), info,
            answers_.factory()));
        links_.back()->start();
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        return halvex::conn::open_connection(
            std::make_unique<halvex::conn::TcpTransport>(std::move(client)),
            halvex::wire::LinkMode::kTcp, peer, options);
    }

    void stop() {
        for (auto& l : links_)
            l->stop();
    }

private:
    devsim::P2pAnswers answers_;
    std::vector<std::unique_ptr<devsim::P2pLink>> links_;
};

}  // namespace halvex_test
