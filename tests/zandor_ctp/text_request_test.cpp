// Request builder, cookie and the command-line tokenizer.
#include <gtest/gtest.h>

#include <string>

#include "common/devtext/ctp_copy.h"
#include "common/devtext/ctp_request.h"
#include "zandor/common_names.h"

namespace zandor {
namespace {

// A body_length of 0 leaves out the Content-Length line; a null and an empty extra mean the same.
struct BuildCase {
    const char* name;
    int32_t body_length;
    const char* extra;
    const char* expected;
};

class CtpRequestForms : public ::testing::TestWithParam<BuildCase> {};

// The result is the length without a terminator, so the string is built from it and a wrong count
// fails as well as a wrong text.
TEST_P(CtpRequestForms, WritesTheExactForm) {
    const BuildCase& c = GetParam();
    char buffer[kCtpBufferSize];
    const int32_t n = CtpBuildRequest(buffer, sizeof buffer, c.name, c.body_length, c.extra);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.expected);
}

// The forms are the request with and without a length, each with and without extra headers. Extra
// text goes in unchanged after Content-Length, so it must bring its own "\r\n".
INSTANTIATE_TEST_SUITE_P(
    FourForms, CtpRequestForms,
    ::testing::Values(
        BuildCase{"cfglum", 12, nullptr, "CMD cfglum CTP/1.0\r\nContent-Length: 12\r\n\r\n"},
        BuildCase{"cfglum", 12, "Host: cam1\r\n",
                  "CMD cfglum CTP/1.0\r\nContent-Length: 12\r\nHost: cam1\r\n\r\n"},
        BuildCase{"listdev", 0, "Host: cam1\r\n", "CMD listdev CTP/1.0\r\nHost: cam1\r\n\r\n"},
        BuildCase{"attachclt", 0, nullptr, "CMD attachclt CTP/1.0\r\n\r\n"},
        BuildCase{"attachclt", 0, "", "CMD attachclt CTP/1.0\r\n\r\n"}));

// The builder writes the head alone and the caller appends the body. The length must count the
// line ends too: "-chn 0\r\n" is 8 bytes and "-x\r\n" is 4.
TEST(CtpRequestForms, TwelveByteBodyFollowsTheEmptyLine) {
    char buffer[kCtpBufferSize];
    const std::string body = "-chn 0\r\n-x\r\n";
    ASSERT_EQ(body.size(), 12u);
    int32_t n = CtpBuildRequest(buffer, sizeof buffer, "cfgalertmd", 12, nullptr);
    std::string request(buffer, static_cast<size_t>(n));
    request += body;
    EXPECT_EQ(request, "CMD cfgalertmd CTP/1.0\r\nContent-Length: 12\r\n\r\n-chn 0\r\n-x\r\n");
}

// The cookie goes in front of the closing empty line of a finished request, so the call needs the
// length from CtpBuildRequest and returns the new one. It adds "cltid=" itself.
TEST(CtpRequestForms, CookieIsTheLastHeader) {
    char buffer[kCtpBufferSize];
    int32_t n = CtpBuildRequest(buffer, sizeof buffer, "attachclt", 0, "Host: a\r\n");
    n = CtpAppendCookie(buffer, sizeof buffer, n, "CLT42");
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)),
              "CMD attachclt CTP/1.0\r\nHost: a\r\nCookie: cltid=CLT42\r\n\r\n");
}

// The first line of the cfgsvr request alone fills all 20 bytes, leaving no room for the rest. The
// keepalive request takes 25 of 40, and its cookie line would add 14 + 19 + 2 = 35 more. Both give
// -1, which must be checked before the result is used as a length.
TEST(CtpRequestForms, RefusesWhatDoesNotFit) {
    char small[20];
    EXPECT_EQ(CtpBuildRequest(small, sizeof small, "cfgsvr", 100, nullptr), -1);
    char buffer[40];
    const int32_t n = CtpBuildRequest(buffer, sizeof buffer, "keepalive", 0, nullptr);
    EXPECT_EQ(CtpAppendCookie(buffer, sizeof buffer, n, "0123456789012345678"), -1);
}

// The ready-made constant must stay byte for byte what the builder writes for "keepalive".
TEST(CtpRequestForms, KeepAliveIsTwentyFiveBytes) {
    EXPECT_EQ(kCtpKeepAliveRequest.size(), 25u);
    char buffer[64];
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(CtpBuildRequest(buffer, sizeof buffer,
                                                                      "keepalive", 0, nullptr))),
              kCtpKeepAliveRequest);
}

// The body is what would follow the request head, closing empty line included.
struct LineCase {
    const char* line;
    const char* name;
    const char* body;
};

class CtpCommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CtpCommandLines, SplitsIntoNameAndBodyLines) {
    const LineCase& c = GetParam();
    std::string name, body;
    ASSERT_TRUE(CtpLineToRequest(c.line, &name, &body));
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(body, c.body);
}

// Each key becomes a line of its own together with its value, and an empty line closes the list. A
// command without arguments gets an empty body rather than a lone empty line, so its length of 0
// builds a request without Content-Length.
INSTANTIATE_TEST_SUITE_P(
    Lines, CtpCommandLines,
    ::testing::Values(
        LineCase{"restart -obj app", "restart", "-obj app\r\n\r\n"},
        LineCase{"cfgsvr -svrname \"front door\"", "cfgsvr", "-svrname \"front door\"\r\n\r\n"},
        LineCase{"ptzctrl -chn 0 -act 3 -para 5", "ptzctrl", "-chn 0\r\n-act 3\r\n-para 5\r\n\r\n"},
        // A key followed by another key has no value.
        LineCase{"cfgalertmd -chn 1  -clear -dealmode 2", "cfgalertmd",
                 "-chn 1\r\n-clear\r\n-dealmode 2\r\n\r\n"},
        // Spaces between key and value are kept as written.
        LineCase{"osdcfg -chn   0", "osdcfg", "-chn   0\r\n\r\n"},
        LineCase{"keepalive", "keepalive", ""},
        // A token must start with "-": the list ends at the first that does not.
        LineCase{"cfgsvr -a 1 junk -b 2", "cfgsvr", "-a 1\r\n\r\n"}));

// A line break inside a value would start a new argument line in the body, and an open quote has
// no end, so the whole line is refused. A line without a command name is refused too.
TEST(CtpCommandLines, RefusesValuesThatChangeTheMessage) {
    std::string name, body;
    for (const char* bad :
         {"cfgsvr -svrname a\r\n-x 1", "cfgsvr -svrname \"open", "cfgsvr -a\n", "", "   "}) {
        EXPECT_FALSE(CtpLineToRequest(bad, &name, &body)) << bad;
    }
    // The view needs its length of 12, since a plain literal would end at the NUL and the check
    // would not see it.
    EXPECT_FALSE(CtpLineToRequest(std::string_view("cfgsvr -a \0x", 12), &name, &body));
}

// Spaces and paired quotes pass; a single quote character does not.
TEST(CtpSafeValue, RefusesCrLfNulAndUnbalancedQuotes) {
    EXPECT_TRUE(CtpIsSafeValue("plain name"));
    EXPECT_TRUE(CtpIsSafeValue("\"quoted\""));
    EXPECT_FALSE(CtpIsSafeValue("a\rb"));
    EXPECT_FALSE(CtpIsSafeValue("a\nb"));
    EXPECT_FALSE(CtpIsSafeValue(std::string_view("a\0b", 3)));
    EXPECT_FALSE(CtpIsSafeValue("say \"hi"));
}

// CopyTextBounded cuts the text and returns the characters stored, without the terminator.
// CopyTextExact refuses 8 characters for 8 bytes, as the terminator needs one, and leaves the
// earlier content in place.
TEST(CtpCopyText, BoundedAlwaysTerminatesAndExactRefusesOverlong) {
    char field[8];
    EXPECT_EQ(CopyTextBounded(field, "0123456789", sizeof field), 7u);
    EXPECT_STREQ(field, "0123456");
    EXPECT_TRUE(CopyTextExact(field, "0123456", sizeof field));
    EXPECT_FALSE(CopyTextExact(field, "01234567", sizeof field));
    EXPECT_STREQ(field, "0123456");
}

}  // namespace
}  // namespace zandor
