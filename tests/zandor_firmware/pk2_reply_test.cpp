// The update service's reply lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zandor/firmware/pk2_reply.h"

namespace zandor {
namespace {

// Feeds reply text to the parser in chosen pieces and checks the verdict: 0 for acceptance, 1 for
// a different REPLY line, -3 for input that is no reply, kNeedMore while undecided. One parser
// serves a whole case, so split lines and continue lines before the verdict are covered too.
struct ReplyCase {
    std::vector<std::string> pieces;  // as received
    int32_t result;
};

class Pk2ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Pk2ReplyTest, Decides) {
    Pk2ReplyParser parser;
    int32_t r = Pk2ReplyParser::kNeedMore;
    for (const std::string& piece : GetParam().pieces) {
        // This also pins when the decision falls: "REP" and "LY O" must both leave the parser
        // waiting for "K\n".
        ASSERT_EQ(r, Pk2ReplyParser::kNeedMore) << "decided before the last piece";
        r = parser.feed(piece.data(), piece.size());
    }
    EXPECT_EQ(r, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pk2ReplyTest,
    ::testing::Values(ReplyCase{{"REPLY OK\n"}, 0}, ReplyCase{{"REPLY no space\n"}, 1},
                      ReplyCase{{"REPLY ok\n"}, 1}, ReplyCase{{"REPLY OK\r\n"}, 1},
                      ReplyCase{{"OK\n"}, -3}, ReplyCase{{"REPLY Continue\nREPLY OK\n"}, 0},
                      ReplyCase{{"REPLY continue\n", "REPLY CONTINUE\n", "REPLY OK\n"}, 0},
                      ReplyCase{{"REPLY Continue\nREPLY denied\n"}, 1},
                      ReplyCase{{"REP", "LY O", "K\n"}, 0},
                      ReplyCase{{"REPLY O"}, Pk2ReplyParser::kNeedMore},
                      ReplyCase{{"REPLY Continue\n"}, Pk2ReplyParser::kNeedMore},
                      ReplyCase{{std::string(200, 'R')}, -3},
                      ReplyCase{{"REPLY OK\nREPLY no\n"}, 0}));

TEST(Pk2ReplyLimitTest, EndlessContinueIsBad) {
    Pk2ReplyParser parser;
    int32_t r = Pk2ReplyParser::kNeedMore;
    // The bound keeps the test finite; the parser has to give up within 1000 continue lines.
    for (int i = 0; i < 1000 && r == Pk2ReplyParser::kNeedMore; ++i) {
        const std::string line = "REPLY Continue\n";
        r = parser.feed(line.data(), line.size());
    }
    EXPECT_EQ(r, -3);
}

}  // namespace
}  // namespace zandor
