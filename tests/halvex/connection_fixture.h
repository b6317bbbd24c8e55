// Connections over loopback TCP to a fake device. ConnectionTest runs it on
// a manual clock, so that keep-alives come only when a test moves the clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "halvex/conn/connection_registry.h"
#include "halvex/conn/tcp_transport.h"
#include "halvex/kvp2p.h"
#include "platform/base/clock.h"
#include "tests/halvex/fake_device.h"
#include "tests/support/wait.h"

namespace halvex_test {

using test_support::wait_until;

// A connection over loopback TCP to a fake device that the test plays.
class FakeLinkTest : public ::testing::Test {
protected:
    void open(const halvex::conn::ConnectionOptions& options) {
        auto [client, device] = FakeDevice::link();
        device_ = std::move(device);
        conn_ = halvex::conn::open_connection(
            std::make_unique<halvex::conn::TcpTransport>(std::move(client)),
            halvex::wire::LinkMode::kTcp, device_.address(), options);
        ASSERT_NE(conn_, nullptr);
    }

    void TearDown() override {
        device_.close();
        if (conn_) KVP2pConnDestroy(conn_);
    }

    FakeDevice device_;
    P2pConnection* conn_ = nullptr;
};

class ConnectionTest : public FakeLinkTest {
protected:
    void SetUp() override {
        halvex::conn::ConnectionOptions options;
        options.clock = &clock_;
        options.wait_step_ms = 10;
        adjust(options);
        open(options);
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
};

}  // namespace halvex_test
