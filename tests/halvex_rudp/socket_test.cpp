#include <gtest/gtest.h>

#include "halvex/rudp/rudp.h"

TEST(RudpSockets, Initialises) {
    EXPECT_EQ(halvex::rudp::initialise(), 0);
}
