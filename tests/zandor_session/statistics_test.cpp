// Receive statistics: means over five one-second slots.
#include <gtest/gtest.h>

#include "zandor/session/media_statistics.h"

namespace zandor {
namespace {

TEST(MediaStatistics, MeansOverTheLastFiveSeconds) {
    MediaStatistics s;
    s.Clear(0);
    uint32_t bytes = 9, lost = 9;
    s.Means(&bytes, &lost);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(lost, 0u);
    // One second of 10 packets of 100 bytes and 5 lost, moved into a slot by
    // the first packet of the next second.
    for (uint32_t t = 0; t < 1000; t += 100)
        s.AddPacket(100, 1 + t);
    s.AddLost(5);
    s.AddPacket(100, 1001);
    s.Means(&bytes, &lost);
    EXPECT_EQ(bytes, 1100u / 5);
    EXPECT_EQ(lost, 1u);
    // Five more seconds push the first one out.
    for (uint32_t second = 2; second <= 6; ++second)
        s.AddPacket(500, second * 1000 + 1);
    s.Means(&bytes, &lost);
    EXPECT_EQ(bytes, 500u);
    EXPECT_EQ(lost, 0u);
}

}  // namespace
}  // namespace zandor
