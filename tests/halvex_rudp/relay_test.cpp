// The transport through the impairment relay on loopback: loss, duplication
// and reordering of real datagrams between real sockets.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "halvex/rudp/rudp.h"
#include "tests/halvex_rudp/socket_test_util.h"
#include "tests/support/wait.h"
#include "tools/netlab/relay.h"

namespace halvex::rudp {
namespace {

using namespace halvex::rudp::testing;

// Puts one transport connection behind a relay that impairs both directions, so a test has to get
// its bytes through retransmission and reordering, not a clean loopback path.
class ThroughRelay : public ::testing::Test {
protected:
    void SetUp() override {
        server = make_listener();
        ASSERT_GT(server.handle.get(), 0);
        netlab::RelayConfig config;
        config.target = server.at;
        netlab::Impairment lossy;
        lossy.delay_ms = 10;
        lossy.loss = 0.05;
        lossy.duplicate = 0.05;
        lossy.reorder = 0.05;
        lossy.reorder_hold_ms = 30;
        config.up = lossy;
        config.down = lossy;
        // A fixed seed gives the relay the same starting point in each run, though thread and
        // socket timing still vary.
        config.seed = 7;
        std::string error;
        relay = netlab::Relay::start(config, &error);
        ASSERT_TRUE(relay) << error;
        client = OwnedSocket(create());
        // The client dials the relay's endpoint, not the server's. The relay forwards to
        // config.target, which is how the connection reaches the listener accepted from below.
        ASSERT_EQ(connect(client.get(), relay->local_endpoint()), kOk);
        platform::net::Endpoint peer;
        accepted = OwnedSocket(accept(server.handle.get(), &peer));
        ASSERT_GT(accepted.get(), 0);
    }

    // Members are destroyed in reverse order, so both connection sockets go before the relay and
    // the listener goes last.
    Listener server;
    std::unique_ptr<netlab::Relay> relay;
    OwnedSocket client;
    OwnedSocket accepted;
};

TEST_F(ThroughRelay, BothStreamsArriveExactlyBothWays) {
    const std::vector<uint8_t> up0 = pattern(256 * 1024, 21);
    const std::vector<uint8_t> up1 = pattern(128 * 1024, 22);
    const std::vector<uint8_t> down = pattern(256 * 1024, 23);
    std::thread w0([&] { EXPECT_EQ(send(client.get(), 0, up0.data(), up0.size()), kOk); });
    std::thread w1([&] { EXPECT_EQ(send(client.get(), 1, up1.data(), up1.size()), kOk); });
    std::thread wd([&] { EXPECT_EQ(send(accepted.get(), 0, down.data(), down.size()), kOk); });
    std::vector<uint8_t> got[2];
    uint8_t buf[4096];
    test_support::wait_until(
        [&] {
            // The bounded wait and kDontWait keep each round to about a second, so wait_until can
            // still enforce its own limit when data stops coming.
            if (wait(accepted.get(), kAnyStream, kReadable, 1000) == 1) {
                int stream = -1;
                const int n = receive(accepted.get(), &stream, buf, sizeof buf, kDontWait);
                if (n > 0) got[stream].insert(got[stream].end(), buf, buf + n);
            }
            return got[0].size() >= up0.size() && got[1].size() >= up1.size();
        },
        60000);
    EXPECT_TRUE(got[0] == up0);
    EXPECT_TRUE(got[1] == up1);
    // The downward data is first read here, so wd may sit blocked in send until this point.
    EXPECT_TRUE(read_exactly(client.get(), 0, down.size(), 60000) == down);
    w0.join();
    w1.join();
    wd.join();
    const netlab::RelayCounters c = relay->counters();
    // Without a real drop and a real duplicate, the matches above would say nothing about
    // recovery.
    EXPECT_GT(c.up.dropped + c.down.dropped, 0u);
    EXPECT_GT(c.up.duplicated + c.down.duplicated, 0u);
}

TEST_F(ThroughRelay, CloseAfterUnacknowledgedDataDeliversIt) {
    const std::vector<uint8_t> data = pattern(64 * 1024, 24);
    ASSERT_EQ(send(client.get(), 0, data.data(), data.size()), kOk);
    // release() gives up the handle, so the OwnedSocket destructor does not close it a second
    // time.
    ASSERT_EQ(close(client.release()), kOk);
    EXPECT_TRUE(read_exactly(accepted.get(), 0, data.size(), 30000) == data);
}

}  // namespace
}  // namespace halvex::rudp
