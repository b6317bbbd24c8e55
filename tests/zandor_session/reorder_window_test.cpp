// The ten-place reorder window of RTP datagrams: which packets leave, in
// which order, and what counts as lost or dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zandor/session/media_packet.h"
#include "zandor/session/rtp_reorder_window.h"

namespace zandor {
namespace {

class WindowCollect final : public RtpReorderWindow::Handler {
public:
    void OnOrderedPacket(const uint8_t* p, size_t) override { out.push_back(GetBe16(p + 2)); }
    std::vector<uint16_t> out;
};

std::vector<uint8_t> Rtp(uint16_t seq) {
    std::vector<uint8_t> p(20, 0);
    p[0] = 0x80;
    PutBe16(&p[2], seq);
    return p;
}

struct WindowCase {
    const char* name;
    std::vector<uint16_t> in;
    std::vector<uint16_t> out;
    uint64_t lost;
    uint64_t dropped;
};

class ReorderWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ReorderWindow, ReleasesInSequenceOrder) {
    const WindowCase& c = GetParam();
    WindowCollect collect;
    RtpReorderWindow window(collect);
    for (uint16_t s : c.in) {
        const auto p = Rtp(s);
        window.Push(p.data(), p.size());
    }
    EXPECT_EQ(collect.out, c.out);
    EXPECT_EQ(window.counters().lost, c.lost);
    EXPECT_EQ(window.counters().dropped, c.dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReorderWindow,
    ::testing::Values(
        WindowCase{"in_order", {5, 6, 7}, {5, 6, 7}, 0, 0},
        WindowCase{"swapped", {5, 7, 6, 8}, {5, 6, 7, 8}, 0, 0},
        WindowCase{"held_back_three", {1, 3, 4, 5, 2}, {1, 2, 3, 4, 5}, 0, 0},
        WindowCase{"duplicate_and_late", {1, 2, 2, 3, 1, 5, 5, 4}, {1, 2, 3, 4, 5}, 0, 3},
        WindowCase{"across_the_wrap", {65534, 0, 65535, 1}, {65534, 65535, 0, 1}, 0, 0},
        // 3 never comes: a packet ten places on gives up the gap, the
        // waiting packets leave and the new one is placed again.
        WindowCase{"gap_given_up", {1, 2, 4, 5, 13, 14}, {1, 2, 4, 5}, 1, 0},
        WindowCase{"gap_given_up_then_filled",
                   {1, 2, 4, 5, 13, 6, 7, 8, 9, 10, 11, 12},
                   {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
                   1,
                   0},
        // Nothing waits: the window starts again at the far packet.
        WindowCase{"restart", {1, 2, 500, 501}, {1, 2, 500, 501}, 497, 0},
        WindowCase{
            "restart_across_the_wrap", {65530, 65531, 20, 21}, {65530, 65531, 20, 21}, 24, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReorderWindowLimits, ShortAndOversizeDatagramsAreDropped) {
    WindowCollect collect;
    RtpReorderWindow window(collect);
    std::vector<uint8_t> short_one(11, 0);
    std::vector<uint8_t> huge(kDatagramBytes + 1, 0);
    window.Push(short_one.data(), short_one.size());
    window.Push(huge.data(), huge.size());
    EXPECT_TRUE(collect.out.empty());
    EXPECT_EQ(window.counters().dropped, 2u);
}

}  // namespace
}  // namespace zandor
