// A connection over loopback TCP to a fake device, on a manual clock so that
// keep-alives come only when a test moves the clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "halvex/conn/connection_registry.h"
#include "halvex/conn/tcp_transport.h"
#include "halvex/kvp2p.h"
#include "platform/base/clock.h"
#include "tests/halvex/fake_device.h"

namespace halvex_test {

// Polls `done` every millisecond until it holds or `timeout_ms` passes.
inline bool wait_until(const std::function<bool()>& done, uint32_t timeout_ms = 3000) {
    const uint32_t start = platform::tick_ms();
    while (!done()) {
        if (platform::tick_elapsed(start, platform::tick_ms()) > timeout_ms) return false;
        platform::sleep_ms(1);
    }
    return true;
}

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto [client, device] = FakeDevice::link();
        device_ = std::move(device);
        halvex::conn::ConnectionOptions options;
        options.clock = &clock_;
        options.wait_step_ms = 10;
        adjust(options);
        const auto peer = device_.address();
        conn_ = halvex::conn::open_connection(
            std::make_unique<halvex::conn::TcpTransport>(std::move(client)),
            halvex::wire::LinkMode::kTcp, peer, options);
        ASSERT_NE(conn_, nullptr);
    }

    void TearDown() override {
        device_.close();
        if (conn_) KVP2pConnDestroy(conn_);
    }

    // Lets a fixture change the connection's timings.
    virtual void adjust(halvex::conn::ConnectionOptions&) {}

    halvex::conn::ConnectionStats stats() {
        const auto c = halvex::conn::find_connection(conn_);
        return c ? c->stats() : halvex::conn::ConnectionStats{};
    }
    int error_word() {
        KVP2pConnInfo info{};
        KVP2pConnGetInfo(conn_, &info);
        return info.error;
    }
    // Lets the receive thread run a few whole rounds, so it has seen the
    // present clock and everything the device sent so far.
    void settle() {
        const uint64_t start = stats().receive_rounds;
        ASSERT_TRUE(wait_until([&] { return stats().receive_rounds >= start + 3; }));
    }

    platform::ManualClock clock_{0};
    FakeDevice device_;
    P2pConnection* conn_ = nullptr;
};

}  // namespace halvex_test
