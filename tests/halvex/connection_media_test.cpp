// Media channels over a connection: frames in order, a full channel that
// drops frames instead of holding up the answers, a channel reopened, and a
// receive thread that waits for room for answers until the end.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "tests/halvex/connection_fixture.h"

namespace {

using halvex::wire::FramePosition;
using halvex_test::ConnectionTest;

// Generous: only a stalled machine takes long.
constexpr uint32_t kWaitMs = 30000;

std::vector<uint8_t> bytes_of(const P2pFrameInfo& frame) {
    return {frame.data, frame.data + frame.length};
}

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

// A device streams while its caller waits for an answer: a channel nobody
// reads keeps the frames it has room for, drops the rest whole, and the
// answer behind them comes through at once.
TEST_F(ConnectionTest, FullChannelDropsFramesAndLetsTheAnswerThrough) {
    // 1024 bytes for frames of up to 256: a handful fit.
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 3, 1024, 256), 1);
    constexpr int kFrames = 30;
    for (int i = 0; i < kFrames; ++i) {
        device_.send_media(3, FramePosition::kWhole, static_cast<uint16_t>(i + 1),
                           frame_bytes(i, 200));
    }
    device_.send_answer(0, 0, 6, true, {});
    ASSERT_EQ(KVP2pConnRecvStatus(conn_, 0, kWaitMs), 6) << "the answer waits behind the frames";

    // Everything before the answer has been dealt with: the first frames,
    // whole and in order, and nothing after them.
    int kept = 0;
    P2pFrameInfo frame{};
    while (KVP2pConnGetFrame(conn_, 3, &frame, 0) == 1) {
        EXPECT_EQ(bytes_of(frame), frame_bytes(kept, 200)) << "frame " << kept;
        ASSERT_EQ(KVP2pConnReleaseFrame(conn_, 3, &frame), 1);
        ++kept;
    }
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, kFrames);
    EXPECT_EQ(stats().packets_dropped, static_cast<uint64_t>(kFrames - kept));

    // With room again, frames come again.
    device_.send_media(3, FramePosition::kWhole, kFrames + 1, frame_bytes(99, 200));
    ASSERT_EQ(KVP2pConnGetFrame(conn_, 3, &frame, kWaitMs), 1);
    EXPECT_EQ(bytes_of(frame), frame_bytes(99, 200));
    KVP2pConnReleaseFrame(conn_, 3, &frame);
}

// A frame whose first packet found no room stays dropped to its end, even
// when the reader makes room half way: the reader never gets a torn frame.
TEST_F(ConnectionTest, FrameBegunWithoutRoomIsNotTornWhenRoomComesBack) {
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 3, 1024, 256), 1);
    uint16_t sequence = 0;
    uint32_t answer = 0;
    // Each answer behind the packets tells that the packets were dealt with.
    const auto dealt_with = [&] {
        device_.send_answer(0, answer++, 6, true, {});
        return KVP2pConnRecvStatus(conn_, 0, kWaitMs) == 6;
    };
    for (int i = 0; i < 10; ++i)
        device_.send_media(3, FramePosition::kWhole, ++sequence, frame_bytes(i, 200));
    device_.send_media(3, FramePosition::kStart, ++sequence, frame_bytes(10, 100));
    ASSERT_TRUE(dealt_with());

    P2pFrameInfo frame{};
    int kept = 0;
    while (KVP2pConnGetFrame(conn_, 3, &frame, 0) == 1) {
        ASSERT_EQ(KVP2pConnReleaseFrame(conn_, 3, &frame), 1);
        ++kept;
    }
    ASSERT_LT(kept, 10);
    device_.send_media(3, FramePosition::kMiddle, ++sequence, frame_bytes(11, 100));
    device_.send_media(3, FramePosition::kEnd, ++sequence, frame_bytes(12, 100));
    device_.send_media(3, FramePosition::kWhole, ++sequence, frame_bytes(13, 50));
    ASSERT_TRUE(dealt_with());
    ASSERT_EQ(KVP2pConnGetFrame(conn_, 3, &frame, 0), 1);
    EXPECT_EQ(bytes_of(frame), frame_bytes(13, 50));
    ASSERT_EQ(KVP2pConnReleaseFrame(conn_, 3, &frame), 1);
    EXPECT_EQ(KVP2pConnGetFrame(conn_, 3, &frame, 0), 0);
}

TEST_F(ConnectionTest, ChannelClosedWithFramesUnreadOpensAgainEmpty) {
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 3, 1024, 256), 1);
    for (int i = 0; i < 30; ++i) {
        device_.send_media(3, FramePosition::kWhole, 0, frame_bytes(i, 200));
    }
    device_.send_answer(0, 0, 6, true, {});
    EXPECT_EQ(KVP2pConnRecvStatus(conn_, 0, kWaitMs), 6);
    EXPECT_EQ(KVP2pConnCloseChannel(conn_, 1, 3), 1);
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 3, 1024, 256), 1) << "a channel can be reopened";
    device_.send_media(3, FramePosition::kWhole, 0, {4, 2});
    P2pFrameInfo frame{};
    ASSERT_EQ(KVP2pConnGetFrame(conn_, 3, &frame, kWaitMs), 1);
    EXPECT_EQ(bytes_of(frame), (std::vector<uint8_t>{4, 2}));
    KVP2pConnReleaseFrame(conn_, 3, &frame);
}

// Answers are never dropped: answers nobody takes fill their channel and the
// receive thread waits for room (holding up the frames behind them) until
// the connection is destroyed.
TEST_F(ConnectionTest, DestroyReturnsWhileTheReceiveThreadWaitsForRoom) {
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, 1, 3, 1024, 256), 1);
    for (uint32_t i = 0; i < 30; ++i) {
        device_.send_answer(0, i, 0, true, std::vector<uint8_t>(1000, 0x5A));
    }
    device_.send_media(3, FramePosition::kWhole, 0, {1});
    P2pFrameInfo frame{};
    EXPECT_EQ(KVP2pConnGetFrame(conn_, 3, &frame, 100), 0) << "the receive thread waits for room";
    device_.close();
    auto destroy = std::async(std::launch::async, [&] { return KVP2pConnDestroy(conn_); });
    ASSERT_EQ(destroy.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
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
