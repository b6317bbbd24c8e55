// The link itself: keep-alive timing, link loss, the peer's close, a stream
// that cannot be framed, and the orderly close.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "halvex/wire/link_packets.h"
#include "tests/halvex/connection_fixture.h"
#include "tests/halvex/hex_bytes.h"

namespace {

using halvex_test::ConnectionTest;
using test_support::wait_until;

TEST_F(ConnectionTest, KeepAliveGoesOutOnlyAfterMoreThan25Seconds) {
    clock_.set(25000);
    settle();
    // The limit is exclusive: at exactly 25000 ms nothing is sent, one millisecond later the
    // keep-alive goes out.
    EXPECT_EQ(stats().keep_alives_sent, 0u);
    clock_.set(25001);
    const auto p = device_.read_packet(3000);
    ASSERT_TRUE(p);
    const auto golden = halvex::wire::encode_keep_alive();
    EXPECT_EQ(p->raw, std::vector<uint8_t>(golden.begin(), golden.end()));
    // Without an answer the jump to 50001 would count as silence and end the link. settle() lets
    // the answer be received while the clock still shows 25001.
    device_.send_keep_alive();
    settle();
    // The interval counts from the last keep-alive: 50001 - 25001 is exactly 25000, which is still
    // not more than the limit.
    clock_.set(50001);
    settle();
    EXPECT_EQ(stats().keep_alives_sent, 1u);
    clock_.set(50002);
    const auto second = device_.read_packet(3000);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->header.command, 14);
    EXPECT_EQ(error_word(), KVP2P_LINK_UP);
}

TEST_F(ConnectionTest, FiveSilentSecondsAfterAKeepAliveEndTheLink) {
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 0, 64 * 1024, 4096), 1);
    device_.send_media(0, halvex::wire::FramePosition::kWhole, 1, {1, 2, 3});
    // The frame has to be in its queue before the link fails, as it is read only afterwards.
    settle();
    clock_.set(25001);
    // Reading the packet proves that the keep-alive went out at 25001. Moving the clock earlier
    // would shift the start of the silence.
    ASSERT_TRUE(device_.read_packet(3000));
    clock_.set(25001 + 4999);
    settle();
    EXPECT_EQ(error_word(), KVP2P_LINK_UP);
    // This limit is inclusive, unlike the one for sending: 4999 ms of silence are allowed and 5000
    // end the link.
    clock_.set(25001 + 5000);
    ASSERT_TRUE(wait_until([&] { return error_word() == KVP2P_LINK_FAILED; }));

    // What was queued stays readable; nothing new can start.
    P2pFrameInfo frame{};
    ASSERT_EQ(KVP2pConnGetFrame(conn_, 0, &frame, 0), 1);
    EXPECT_EQ(frame.length, 3);
    EXPECT_EQ(KVP2pConnReleaseFrame(conn_, 0, &frame), 1);
    EXPECT_EQ(KVP2pConnGetFrame(conn_, 0, &frame, KVP2P_WAIT_FOREVER), 0) << "returns at once";
    const char* data = nullptr;
    unsigned int length = 0;
    int more = 0;
    EXPECT_EQ(KVP2pConnRecvResponse(conn_, 0, &data, &length, &more, KVP2P_WAIT_FOREVER),
              KVP2P_ERR_LINK_BROKEN);
    EXPECT_EQ(KVP2pConnSendCommand(conn_, 0, 1, nullptr, 0), KVP2P_ERR_LINK_BROKEN);
    EXPECT_EQ(KVP2pConnOpenChannel(conn_, 1, 1, 6000, 1500), 0);
    EXPECT_EQ(KVP2pConnSetEventCallback(conn_, nullptr, nullptr), KVP2P_ERR_LINK_BROKEN);
    KVP2pConnInfo info{};
    // A mark that the library does not write itself, to show below that the field was left alone.
    info.link_mode = -1;
    EXPECT_EQ(KVP2pConnGetInfo(conn_, &info), 201);
    EXPECT_EQ(info.link_mode, -1) << "mode and peer are copied only while the link is up";
}

TEST_F(ConnectionTest, AnsweredKeepAliveKeepsTheLink) {
    clock_.set(25001);
    ASSERT_TRUE(device_.read_packet(3000));
    device_.send_keep_alive();
    settle();
    // 45001 is far beyond the 5 seconds, but still before the next keep-alive is due, so no new
    // silence has begun.
    clock_.set(25001 + 20000);
    settle();
    EXPECT_EQ(error_word(), KVP2P_LINK_UP);
}

TEST_F(ConnectionTest, BytesAfterTheKeepAliveRestartTheSilence) {
    clock_.set(25001);
    ASSERT_TRUE(device_.read_packet(3000));
    clock_.set(25001 + 4000);
    // The clock must be seen at 29001 before the bytes come, since the silence counts from their
    // arrival: 34000 is 4999 ms later and still fine, 34002 is 5001 ms later and too late.
    settle();
    device_.send_answer(3, 0, 0, true, {});  // any bytes, here for a closed channel
    settle();
    clock_.set(25001 + 8999);
    settle();
    EXPECT_EQ(error_word(), KVP2P_LINK_UP);
    clock_.set(25001 + 9001);
    ASSERT_TRUE(wait_until([&] { return error_word() == KVP2P_LINK_FAILED; }));
}

TEST_F(ConnectionTest, PeerCloseSetsErrorWordTwoAndWakesWaiters) {
    auto waiter = std::async(std::launch::async,
                             [&] { return KVP2pConnExec(conn_, 0, 258, nullptr, 0, 30000); });
    // Once the request has arrived, the call is past sending and waits for its answer. Its own
    // time-out is 30 s, so a return within 3 s can only come from the close.
    ASSERT_TRUE(device_.read_packet(3000));
    device_.close();
    ASSERT_TRUE(wait_until([&] { return error_word() == KVP2P_LINK_CLOSED_BY_PEER; }));
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), KVP2P_ERR_LINK_BROKEN);
}

TEST_F(ConnectionTest, UnframeableLengthEndsTheLinkInsteadOfWrapping) {
    // The header takes 20 bytes. Added to a length of FFFFFFF0 in 32 bits this would wrap to 4,
    // and the stream would seem to go on right behind it.
    device_.send(halvex_test::hex_bytes("01234567 89ABCC01 70 00 2C01 00000000 FFFFFFF0"));
    device_.send_answer(0, 0, 0, true, {});
    ASSERT_TRUE(wait_until([&] { return error_word() == KVP2P_LINK_FAILED; }));
    EXPECT_EQ(KVP2pConnRecvStatus(conn_, 0, 0), KVP2P_ERR_LINK_BROKEN)
        << "nothing behind the bad length was taken as a packet";
}

TEST_F(ConnectionTest, GarbageBeforeAPacketIsSkippedWithoutLosingIt) {
    // The bytes 01 23 45 look like the start of a packet marker but break off at 13. The search
    // has to go on behind them, and all 7 bytes count as skipped.
    device_.send(halvex_test::hex_bytes("00 AA 01 23 45 13 37"));
    device_.send_answer(0, 0, 3, true, {});
    EXPECT_EQ(KVP2pConnRecvStatus(conn_, 0, 3000), 3);
    EXPECT_TRUE(wait_until([&] { return stats().bytes_skipped == 7u; }));
}

TEST_F(ConnectionTest, DestroySaysByeWakesReadersAndClosesTheLink) {
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 0, 6000, 1500), 1);
    auto reader = std::async(std::launch::async, [&] {
        P2pFrameInfo frame{};
        return KVP2pConnGetFrame(conn_, 0, &frame, KVP2P_WAIT_FOREVER);
    });
    // Runs on its own thread so that the test can play the device's side of the close meanwhile.
    auto destroy = std::async(std::launch::async, [&] { return KVP2pConnDestroy(conn_); });
    const auto bye = device_.read_packet(3000);
    ASSERT_TRUE(bye);
    // The closing packet is command 15 (0F 00, low byte first) with sequence 0 and no payload.
    EXPECT_EQ(bye->raw, halvex_test::hex_bytes("01234567 89ABCC01 50 00 0F00 00000000 00000000"));
    EXPECT_TRUE(device_.wait_closed(3000));
    device_.close();
    EXPECT_EQ(destroy.get(), 0);
    // Woken empty-handed, or (had it not started waiting yet) refused.
    const int frame = reader.get();
    EXPECT_TRUE(frame == 0 || frame == KVP2P_ERR_BAD_HANDLE) << frame;
    conn_ = nullptr;
}

}  // namespace
