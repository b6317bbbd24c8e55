// Keep-alive schedule and link loss on virtual time.
#include "halvex/conn/keep_alive.h"

#include <gtest/gtest.h>

namespace {

using halvex::conn::KeepAlive;

// The construction time counts as the last send. After the send at 26001 the next one is due at
// 51002, 25001 later.
TEST(KeepAlive, DueOnlyAfterMoreThanTheInterval) {
    KeepAlive k(1000);
    EXPECT_FALSE(k.due(1000 + 25000));
    EXPECT_TRUE(k.due(1000 + 25001));
    k.sent(1000 + 25001);
    EXPECT_FALSE(k.due(1000 + 50001));
    EXPECT_TRUE(k.due(1000 + 50002));
}

// Unlike the send interval, this limit is inclusive: exactly 5000 of silence is enough.
TEST(KeepAlive, SilenceAfterAKeepAliveLosesTheLink) {
    KeepAlive k(0);
    EXPECT_FALSE(k.lost(100000)) << "no keep-alive pending yet";
    k.sent(25001);
    EXPECT_FALSE(k.lost(25001 + 4999));
    EXPECT_TRUE(k.lost(25001 + 5000));
}

// Bytes at 28000 move the loss from 30001 to 33000.
TEST(KeepAlive, BytesRestartTheSilenceButOnlyTheAnswerEndsThePending) {
    KeepAlive k(0);
    k.sent(25001);
    k.bytes_received(28000);
    EXPECT_FALSE(k.lost(32999));
    EXPECT_TRUE(k.lost(33000));
    k.answered();
    EXPECT_FALSE(k.lost(90000));
}

// The tick wraps 4096 after `start`, so start + 25001 is 20905: only differences between ticks can
// be compared, not the ticks themselves.
TEST(KeepAlive, WorksAcrossTheTickWrap) {
    const uint32_t start = 0xFFFFF000u;
    KeepAlive k(start);
    EXPECT_FALSE(k.due(start + 25000));
    EXPECT_TRUE(k.due(start + 25001));
    k.sent(start + 25001);
    EXPECT_TRUE(k.lost(start + 30001));
}

}  // namespace
