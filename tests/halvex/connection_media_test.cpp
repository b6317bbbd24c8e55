// Media channels over a connection: frames in order, a full ring that holds
// the receive thread until the reader catches up, and the ways out of it.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "tests/halvex/connection_fixture.h"

namespace {

using halvex::wire::FramePosition;
using halvex_test::ConnectionTest;

std::vector<uint8_t> frame_bytes(int n, size_t size) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>(n * 7 + i);
    return v;
}

TEST_F(ConnectionTest, FramesArriveWithTheirRecordsOnTheirChannels) {
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 0, 2 * 1024 * 1024, 307200), 1);
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 1, 6000, 1500), 1);
    device_.send_media(0, FramePosition::kStart, 1, {1, 2}, 1, 0x01020304);
    device_.send_media(1, FramePosition::kWhole, 1, {9}, 2, 40);
    device_.send_media(0, FramePosition::kEnd, 2, {3}, 1, 0);
    device_.send_media(7, FramePosition::kWhole, 1, {5}, 1, 0);  // a channel not open

    P2pFrameInfo frame{};
    ASSERT_EQ(KVP2pConnGetFrame(conn_, 1, &frame, 3000), 1);
    EXPECT_EQ(frame.frame_type, 2);
    EXPECT_EQ(frame.info, 40);
    EXPECT_EQ(frame.start, 1);
    EXPECT_EQ(std::vector<uint8_t>(frame.data, frame.data + frame.length), std::vector<uint8_t>{9});
    EXPECT_EQ(KVP2pConnReleaseFrame(conn_, 1, &frame), 1);
    ASSERT_EQ(KVP2pConnGetFrame(conn_, 0, &frame, 3000), 1);
    EXPECT_EQ(frame.info, 0x01020304);
    EXPECT_EQ(std::vector<uint8_t>(frame.data, frame.data + frame.length),
              (std::vector<uint8_t>{1, 2, 3}));
    P2pFrameInfo other = frame;
    other.data += 1;
    EXPECT_EQ(KVP2pConnReleaseFrame(conn_, 0, &other), 0);
    EXPECT_EQ(KVP2pConnReleaseFrame(conn_, 0, &frame), 1);
}

TEST_F(ConnectionTest, FullRingHoldsTheLinkUntilTheReaderCatchesUp) {
    // 1024 bytes for frames of up to 256: a handful fit; the rest wait in
    // the socket, and so does an answer behind them.
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 3, 1024, 256), 1);
    constexpr int kFrames = 30;
    for (int i = 0; i < kFrames; ++i) {
        device_.send_media(3, FramePosition::kWhole, static_cast<uint16_t>(i + 1),
                           frame_bytes(i, 200));
    }
    device_.send_answer(0, 0, 6, true, {});
    EXPECT_EQ(KVP2pConnRecvStatus(conn_, 0, 100), 105) << "the receive thread waits for room";

    for (int i = 0; i < kFrames; ++i) {
        P2pFrameInfo frame{};
        ASSERT_EQ(KVP2pConnGetFrame(conn_, 3, &frame, 3000), 1) << "frame " << i;
        EXPECT_EQ(std::vector<uint8_t>(frame.data, frame.data + frame.length), frame_bytes(i, 200));
        ASSERT_EQ(KVP2pConnReleaseFrame(conn_, 3, &frame), 1);
    }
    EXPECT_EQ(KVP2pConnRecvStatus(conn_, 0, 3000), 6);
}

TEST_F(ConnectionTest, ClosingAFullChannelLetsTheLinkGoOn) {
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 3, 1024, 256), 1);
    for (int i = 0; i < 30; ++i) {
        device_.send_media(3, FramePosition::kWhole, 0, frame_bytes(i, 200));
    }
    device_.send_answer(0, 0, 6, true, {});
    EXPECT_EQ(KVP2pConnRecvStatus(conn_, 0, 100), 105);
    EXPECT_EQ(KVP2pConnCloseChannel(conn_, 1, 3), 1);
    EXPECT_EQ(KVP2pConnRecvStatus(conn_, 0, 3000), 6);
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 3, 1024, 256), 1) << "a channel can be reopened";
    device_.send_media(3, FramePosition::kWhole, 0, {4, 2});
    P2pFrameInfo frame{};
    ASSERT_EQ(KVP2pConnGetFrame(conn_, 3, &frame, 3000), 1);
    EXPECT_EQ(frame.length, 2);
    KVP2pConnReleaseFrame(conn_, 3, &frame);
}

TEST_F(ConnectionTest, DestroyReturnsWhileTheReceiveThreadWaitsForRoom) {
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 3, 1024, 256), 1);
    for (int i = 0; i < 30; ++i) {
        device_.send_media(3, FramePosition::kWhole, 0, frame_bytes(i, 200));
    }
    device_.send_answer(0, 0, 6, true, {});
    EXPECT_EQ(KVP2pConnRecvStatus(conn_, 0, 100), 105);
    device_.close();
    auto destroy = std::async(std::launch::async, [&] { return KVP2pConnDestroy(conn_); });
    ASSERT_EQ(destroy.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(destroy.get(), 0);
    conn_ = nullptr;
}

TEST_F(ConnectionTest, FrameLargerThanTheRecordLimitIsDroppedWhole) {
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 0, 8192, 1000), 1);
    device_.send_media(0, FramePosition::kStart, 1, frame_bytes(1, 800));
    device_.send_media(0, FramePosition::kMiddle, 2, frame_bytes(2, 800));
    device_.send_media(0, FramePosition::kEnd, 3, frame_bytes(3, 800));
    device_.send_media(0, FramePosition::kWhole, 4, frame_bytes(4, 1000));
    P2pFrameInfo frame{};
    ASSERT_EQ(KVP2pConnGetFrame(conn_, 0, &frame, 3000), 1);
    EXPECT_EQ(std::vector<uint8_t>(frame.data, frame.data + frame.length), frame_bytes(4, 1000));
    KVP2pConnReleaseFrame(conn_, 0, &frame);
}

}  // namespace
