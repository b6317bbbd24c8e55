// A connection over loopback TCP to a fake device, on a clock that moves only
// when the test says so. Command functions run on a worker thread; the test
// plays the device: it reads each request and answers it (or not).
//
// The clock counts how often the worker reads it, so a test can wait until
// the worker has looked at the clock again after moving it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "halvex/conn/connection_registry.h"
#include "halvex/kvp2p.h"
#include "platform/base/clock.h"
#include "tests/halvex/connection_fixture.h"
#include "tests/halvex_commands/golden_layout.h"

namespace halvex_test {

class WatchedClock final : public platform::Clock {
public:
    uint32_t now_ms() const override {
        if (std::this_thread::get_id() == watched_.load()) reads_.fetch_add(1);
        return now_.load();
    }
    void advance(uint32_t ms) { now_.fetch_add(ms); }
    void watch(std::thread::id id) { watched_.store(id); }
    uint64_t reads() const { return reads_.load(); }

private:
    std::atomic<uint32_t> now_{1000};
    std::atomic<std::thread::id> watched_{};
    mutable std::atomic<uint64_t> reads_{0};
};

// A command function running on its own thread.
class PendingCall {
public:
    PendingCall(WatchedClock& clock, std::function<int()> call) {
        thread_ = std::thread([this, &clock, call = std::move(call)] {
            clock.watch(std::this_thread::get_id());
            result_ = call();
            done_.store(true);
        });
    }
    ~PendingCall() {
        if (thread_.joinable()) thread_.join();
    }
    bool done() const { return done_.load(); }
    // The result, once the call has returned (within the deadline).
    int finish() {
        EXPECT_TRUE(wait_until([&] { return done(); })) << "the call did not return";
        if (thread_.joinable()) thread_.join();
        return result_;
    }

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
    int result_ = 0;
};

class CommandTest : public FakeLinkTest {
protected:
    void SetUp() override {
        halvex::conn::ConnectionOptions options;
        options.clock = &clock_;
        options.wait_step_ms = 5;
        // No keep-alive traffic while a test moves the clock by many seconds.
        options.keep_alive_interval_ms = 0x40000000;
        options.link_loss_ms = 0x40000000;
        open(options);
    }

    std::unique_ptr<PendingCall> start(std::function<int(P2pConnection*)> call) {
        reads_at_start_ = clock_.reads();
        return std::make_unique<PendingCall>(clock_, [this, call] { return call(conn_); });
    }

    // The next request of the client, which must carry `code`.
    ReceivedPacket expect_request(uint16_t code) {
        auto packet = device_.read_packet(3000);
        EXPECT_TRUE(packet.has_value()) << "no request for command " << code;
        if (!packet) return {};
        EXPECT_EQ(packet->header.command, code);
        EXPECT_EQ(packet->header.channel(), 0);
        EXPECT_FALSE(packet->header.is_response());
        return *packet;
    }

    void answer(const ReceivedPacket& request, const ByteVec& payload, uint8_t status = 0,
                bool last = true) {
        device_.send_answer(request.header.channel(), request.header.sequence, status, last,
                            payload, request.header.command);
    }

    // Moves the clock once the call waits for its answer (it has read the
    // clock), so the move counts against its time-out.
    void advance(uint32_t ms) {
        ASSERT_TRUE(wait_until([&] { return clock_.reads() > reads_at_start_; }));
        clock_.advance(ms);
    }

    // Moves the clock, then waits until the caller has read it twice more,
    // so it has seen the new time in a whole round of its wait.
    void advance_and_settle(uint32_t ms) {
        advance(ms);
        const uint64_t before = clock_.reads();
        ASSERT_TRUE(wait_until([&] { return clock_.reads() >= before + 2; }));
    }

    // Waits until what the device sent so far has reached the caller: the
    // receive thread has run whole rounds since (it read and queued it), and
    // the caller has read the clock three more times since (a caller that
    // takes a chunk reads the clock when it does).
    void await_delivery() {
        const auto c = halvex::conn::find_connection(conn_);
        ASSERT_TRUE(c);
        const uint64_t rounds = c->stats().receive_rounds;
        ASSERT_TRUE(wait_until([&] { return c->stats().receive_rounds >= rounds + 3; }));
        const uint64_t reads = clock_.reads();
        ASSERT_TRUE(wait_until([&] { return clock_.reads() >= reads + 3; }));
    }

    WatchedClock clock_;
    uint64_t reads_at_start_ = 0;
};

}  // namespace halvex_test
