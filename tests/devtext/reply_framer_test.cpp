// The reply framer over a table of replies, each fed whole and cut into
// pieces at every byte: the outcome may not depend on how the bytes came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devtext/reply_framer.h"

namespace devtext {
namespace {

using S = ReplyFrameStatus;

// Small limits let short replies cross them: a length of 17 is one over the body limit. The head
// limit applies to one head at a time: TwoContinues has heads of 24, 30 and 20 bytes, 74 together,
// and still completes.
constexpr size_t kHeadMax = 64;
constexpr int64_t kBodyMax = 16;

struct Case {
    const char* name;
    std::string bytes;
    S status;
    // A 200 reply is expected as code 0, while other final codes keep their number, such as 404
    // and 201.
    int32_t code = 0;
    // Marks a reply without the header, which is distinct from a stated length of 0 as in
    // ZeroLength.
    int64_t content_length = kCtpNoContentLength;
    std::string body = "";
    std::string rest = "";
};

// Cases that do not complete give just name, bytes and status, as the other fields are not
// compared for them. In SizedBody the length 5 splits "helloSTREAM" into the body "hello" and the
// rest "STREAM".
const Case kCases[] = {
    {"NoContentLength", "CTP/1.0 200 OK\r\n\r\n", S::kComplete, 0},
    {"ZeroLength", "CTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nNEXT", S::kComplete, 0, 0, "",
     "NEXT"},
    {"SizedBody", "CTP/1.0 404 Nope\r\ncontent-length:5\r\n\r\nhelloSTREAM", S::kComplete, 404, 5,
     "hello", "STREAM"},
    {"ContinueThenFinal",
     "CTP/1.0 100 Continue\r\n\r\nCTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", S::kComplete, 0,
     2, "ok"},
    {"TwoContinues",
     "CTP/1.0 100 Continue\r\n\r\nCTP/1.0 100 Continue\r\nX: 1\r\n\r\nCTP/1.0 201 Made\r\n\r\n",
     S::kComplete, 201},
    {"SameLengthTwice", "CTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc",
     S::kComplete, 0, 3, "abc"},
    {"BodyNotYetWhole", "CTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc", S::kNeedMore},
    {"HeadNotYetWhole", "CTP/1.0 200 OK\r\nContent-Len", S::kNeedMore},
    {"LengthsDisagree", "CTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
     S::kBadLength},
    {"NegativeLength", "CTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", S::kBadLength},
    {"LengthNotANumber", "CTP/1.0 200 OK\r\nContent-Length: 12ab\r\n\r\n", S::kBadLength},
    {"LengthBeyond64Bits", "CTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n",
     S::kBadLength},
    {"HugeLength", "CTP/1.0 200 OK\r\nContent-Length: 7555559555559\r\n\r\n", S::kBodyTooLarge},
    {"BodyLongerThanTheLimit", "CTP/1.0 200 OK\r\nContent-Length: 17\r\n\r\n", S::kBodyTooLarge},
    {"NotTheProtocol", "HTTP/1.1 200 OK\r\n\r\n", S::kBadStatus},
    {"CodeOutOfRange", "CTP/1.0 1000 Big\r\n\r\n", S::kBadStatus},
    {"HeadLongerThanTheLimit", "CTP/1.0 200 OK\r\nX: " + std::string(60, 'x') + "\r\n\r\n",
     S::kHeadTooLong},
};

const ReplyFrameRules kRules{"CTP/1.0", kHeadMax, kBodyMax};

void Expect(const Case& c, const ReplyFramer& f, S status) {
    EXPECT_EQ(status, c.status);
    if (status != S::kComplete) return;
    EXPECT_EQ(f.frame().code, c.code);
    EXPECT_EQ(f.frame().content_length, c.content_length);
    EXPECT_EQ(f.body(), c.body);
    EXPECT_EQ(f.rest(), c.rest);
}

class ReplyFramerCases : public ::testing::TestWithParam<Case> {};

TEST_P(ReplyFramerCases, Whole) {
    ReplyFramer f(kRules);
    // The feed runs before Expect is entered, since arguments are evaluated first, so f already
    // holds the result when it is read there.
    Expect(GetParam(), f, f.feed(GetParam().bytes));
}

TEST_P(ReplyFramerCases, SplitAtEveryByte) {
    const Case& c = GetParam();
    // Starts at 1 and stops before the size, so neither piece is empty.
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        ReplyFramer f(kRules);
        const S first = f.feed(std::string_view(c.bytes).substr(0, cut));
        // Feeds on even when the first piece already gave an answer. ZeroLength cut at 37 is
        // complete before "NEXT" arrives, and those four bytes must still end up in rest().
        const S second = f.feed(std::string_view(c.bytes).substr(cut));
        // A failure seen early stays the answer; a late one is the same one.
        if (first != S::kNeedMore && first != S::kComplete) {
            EXPECT_EQ(first, second);
        }
        Expect(c, f, second);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyFramerCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyFramer, HeadFramingReportsWhetherTheStatusLineEnded) {
    // The limit of 16 is exactly the length of "CTP/1.0 200 OK" with its line ending. Both inputs
    // are 26 bytes long, so they differ in whether the line ends within the limit, not in size.
    const ReplyFrameRules rules{"CTP/1.", 16, kCtpAnyBodySize};
    EXPECT_TRUE(CtpFrameReply("CTP/1.0 200 OK\r\nXXXXXXXXXX", rules).status_line_ended);
    EXPECT_FALSE(CtpFrameReply("CTP/1.0 200 OKXXXXXXXXXXXX", rules).status_line_ended);
}

TEST(ReplyFramer, AnyBodySizeTakesTheLargestLength) {
    const ReplyFrameRules rules{"CTP/1.", 128, kCtpAnyBodySize};
    const ReplyFrame f =
        CtpFrameReply("CTP/1.0 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n", rules);
    // Framing the head alone answers kHead although no byte of the body is present.
    EXPECT_EQ(f.status, S::kHead);
    EXPECT_EQ(f.content_length, INT64_MAX);
}

}  // namespace
}  // namespace devtext
