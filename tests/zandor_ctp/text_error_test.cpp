// Every result code's text, exactly as written (spelling included), and the
// lookup's return values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_error_text.h"
#include "zandor/common_names.h"

namespace zandor {
namespace {

// An empty text stands for a code without a row of its own: the lookup then writes just the
// terminator and returns 1.
struct TextCase {
    int32_t code;
    const char* text;
};

// The rows with "" sit in gaps and just past the ends of the used ranges, such as 306, 453 and
// 1108, so a lookup that falls through to a neighbour's text fails here.
constexpr TextCase kTexts[] = {
    {0, "Operation successfully completed"},
    {1, "Timeout"},
    {2, "Bad protocol, should be CTP/1.0"},
    {3, "Bad acknowlegement from proxy/device"},
    {4, "Host can't be resolved"},
    {5, "The host is down or unreachable"},
    {6, "Bad user name or password"},
    {7, "Have no respective rights"},
    {8, "Bad command"},
    {9, "Bad parameters in command body"},
    {10, "Socket error."},
    {11, "Maybe WSAStartup not called"},
    {12, "Can't connect to device's update-service"},
    {13, "Not connected yet"},
    {14, "Another command is running"},
    {15, "Other error"},
    {16, ""},
    {17, ""},
    {1001, "Operate on an unsupported hardware configure. "},
    {1002, "Invalid parameter"},
    {1101, "Bad file format"},
    {1102, "Bad file version"},
    {1103, "Tag not existed"},
    {1104, "Size of buffer is less than size of frame when read"},
    {1105, "End of file"},
    {1106, "Can't open video file"},
    {1107, "RemoteReader is waiting for next frame"},
    {1108, ""},
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {306, ""},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Time-out"},
    {409, "Confilict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Large"},
    {415, "Unsupported Media Type"},
    {416, "Requested range not satisfiable"},
    {417, "Expectation Failed"},
    {451, "Error Parameters"},
    {452, "Conference Not Found"},
    {453, ""},
    {454, "Session Not Found"},
    {500, "Internal Server Error"},
    {501, "Not Implement"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Time-out"},
    {505, "Version not supported"},
    {512, "Busy"},
    {2000, ""},
    {-1, ""},
    // The lookup compares the low 16 bits.
    {0x10000 + 404, "Not Found"},
};

class CtpErrorTexts : public ::testing::TestWithParam<TextCase> {};

// The return value counts the terminator: "Timeout" has 7 characters, so code 1 returns 8.
TEST_P(CtpErrorTexts, CopiesTheExactText) {
    const TextCase& c = GetParam();
    char buffer[128];
    // Filling with 'x' makes a missing terminator visible; a zeroed buffer would hide it, above
    // all for the empty texts.
    std::memset(buffer, 'x', sizeof buffer);
    const int32_t n = CtpErrorString(c.code, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.text)) + 1);
    // A null buffer of size 0 gives the same count, so a caller can measure first and allocate
    // after.
    EXPECT_EQ(CtpErrorString(c.code, nullptr, 0), n) << "size needed without a buffer";
}

INSTANTIATE_TEST_SUITE_P(AllCodes, CtpErrorTexts, ::testing::ValuesIn(kTexts));

// 69 is the number of codes in kTexts with a non-empty text, leaving out the last row, which
// repeats 404. A new text needs a row there and a new count here.
TEST(CtpErrorTextTable, HasSixtyNineRows) {
    EXPECT_EQ(CtpErrorTextRows(), 69u);
}

// The seconds travel in the high 16 bits above a low half of 503: 30 gives 1966080 + 503 =
// 1966583. A zero high half gives the plain 503 text instead. The result 23 is 22 characters plus
// the terminator.
TEST(CtpErrorTextTable, RetryAfterFormatsTheHighHalf) {
    char buffer[64];
    const int32_t code = CtpRetryAfterCode(30);
    EXPECT_EQ(code, 503 + (30 << 16));
    EXPECT_EQ(CtpErrorString(code, buffer, sizeof buffer), 23);
    EXPECT_STREQ(buffer, "Retry after 30 seconds");
}

// With a buffer too small, the result is the bytes written (7 characters and the terminator), not
// the 33 the full text needs. A result equal to the buffer size therefore does not tell a cut text
// from an exact fit; the null call does.
TEST(CtpErrorTextTable, SmallBufferGetsATerminatedPrefix) {
    char buffer[8];
    EXPECT_EQ(CtpErrorString(0, buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "Operati");
    EXPECT_EQ(CtpErrorString(0, nullptr, 0), 33);
}

}  // namespace
}  // namespace zandor
