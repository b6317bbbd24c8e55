// Status line and header parsing, body parsing with key tables, the field
// scanner.
#include <gtest/gtest.h>

#include <string>

#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_reply.h"
#include "common/devtext/ctp_scan.h"
#include "zandor/common_names.h"

namespace zandor {
namespace {

// A null reason means the row leaves the reason text unchecked.
struct StatusCase {
    const char* line;
    const char* prefix;
    int32_t code;
    const char* reason;
};

class CtpStatusLine : public ::testing::TestWithParam<StatusCase> {};

// The reason starts as "untouched" so that a row can also show that a refused line leaves the
// caller's string alone.
TEST_P(CtpStatusLine, ReadsCodeAndReason) {
    const StatusCase& c = GetParam();
    std::string reason = "untouched";
    EXPECT_EQ(CtpParseStatusLine(c.line, c.prefix, &reason), c.code);
    if (c.reason) {
        EXPECT_EQ(reason, c.reason);
    }
}

// A 200 becomes 0, and other codes from 100 up to three digits come back as they are. A wrong
// prefix, a missing or non-numeric code, 99 and 1000 all give 3, the bad-acknowledgement code. The
// prefix decides how strict the version check is: "CTP/1." accepts 1.0 and 1.1, "CTP/1.0" refuses
// 1.1. The reason keeps the space that follows the code.
INSTANTIATE_TEST_SUITE_P(
    Lines, CtpStatusLine,
    ::testing::Values(StatusCase{"CTP/1.0 200 OK", "CTP/1.", 0, " OK"},
                      StatusCase{"CTP/1.1 200 OK", "CTP/1.", 0, " OK"},
                      StatusCase{"CTP/1.1 200 OK", "CTP/1.0", 3, "untouched"},
                      StatusCase{"CTP/1.0 401 Unauthorized", "CTP/1.0", 401, " Unauthorized"},
                      StatusCase{"CTP/1.0 99 Low", "CTP/1.", 3, nullptr},
                      StatusCase{"CTP/1.0 1000 High", "CTP/1.", 3, nullptr},
                      StatusCase{"CTP/1.0 100 Continue", "CTP/1.", 100, " Continue"},
                      StatusCase{"HTTP/1.0 200 OK", "CTP/1.", 3, nullptr},
                      StatusCase{"CTP/1.0", "CTP/1.0", 3, nullptr},
                      StatusCase{"CTP/1.0 abc", "CTP/1.0", 3, nullptr}));

// Lower-case "connection" and upper-case "CHUNKED" show that header names and this value match in
// either case. The body starts right after the empty line, so "BODY" has no line break in front.
TEST(CtpHeaders, FillsEveryField) {
    std::string text =
        "Content-Length: 42\r\nconnection: keep-alive\r\nTransfer-Encoding: CHUNKED\r\n"
        "Retry-After: 30\r\nCSeq: 7\r\nHost: cam1\r\nContent-Type: text/plain\r\n"
        "Accept-Charset: gbk\r\nAccept-Language: zh\r\nCookie: CLT1\r\nAuthorization: x\r\n"
        "Session: s1\r\nTransport: tcp\r\n\r\nBODY";
    CtpReplyHeaders h;
    ASSERT_EQ(CtpParseHeaders(text.data(), &h), 0);
    EXPECT_EQ(h.content_length, 42);
    EXPECT_EQ(h.keep_alive, 1);
    EXPECT_EQ(h.chunked, 1);
    EXPECT_EQ(h.retry_after, 30);
    EXPECT_EQ(h.sequence, 7);
    EXPECT_STREQ(h.host, "cam1");
    EXPECT_STREQ(h.content_type, "text/plain");
    EXPECT_STREQ(h.accept_charset, "gbk");
    EXPECT_STREQ(h.accept_language, "zh");
    EXPECT_STREQ(h.cookie, "CLT1");
    EXPECT_STREQ(h.authorization, "x");
    EXPECT_STREQ(h.session, "s1");
    EXPECT_STREQ(h.transport, "tcp");
    EXPECT_STREQ(h.body, "BODY");
}

// Text with no headers at all is accepted with the body at its start, but once a header line is
// present the closing empty line is required, or the result is 400. A text that opens with the
// empty line has no headers and a body right behind it.
TEST(CtpHeaders, EmptyTextAndMissingEmptyLine) {
    std::string empty;
    // The parser takes a writable pointer, so the terminator it reads is made a real element of
    // the string.
    empty.push_back('\0');
    CtpReplyHeaders h;
    EXPECT_EQ(CtpParseHeaders(empty.data(), &h), 0);
    EXPECT_EQ(h.body, empty.data());
    std::string open = "Content-Length: 3\r\n";
    EXPECT_EQ(CtpParseHeaders(open.data(), &h), 400);
    std::string none = "\r\nrest";
    EXPECT_EQ(CtpParseHeaders(none.data(), &h), 0);
    EXPECT_STREQ(h.body, "rest");
}

// A line's key may come with or without "-", and so may the table's name; colon, "=" and spaces
// all separate key from value. Numbers follow the C prefixes: 0x1F is 31 and 010 is octal 8. The
// result counts the table entries found, here 5 of 6; "-list" has no entry and is passed over.
TEST(CtpParseArgs, SeparatorsQuotesAndBases) {
    std::string body =
        "-cname: \"front door\"\r\nlum=50\r\n-cst  0x1F\r\n-sat 010\r\n-list\r\n-neg -3\r\n\r\n"
        "-after 1\r\n";
    char name[16];
    // Starting values differ from the expected ones, so an entry that is never written shows up; 7
    // in the last one proves the clearing.
    int32_t lum = -1, cst = -1, sat = -1, neg = 0, after = 7;
    CtpKeyTable keys[] = {
        {"cname", kCtpKeyChars, name, sizeof name, nullptr},
        {"-lum", kCtpKeyInt, &lum, 0, nullptr},
        {"cst", kCtpKeyInt, &cst, 0, nullptr},
        {"sat", kCtpKeyInt, &sat, 0, nullptr},
        {"neg", kCtpKeyInt, &neg, 0, nullptr},
        {"after", kCtpKeyInt, &after, 0, nullptr},
    };
    EXPECT_EQ(CtpParseArgs(body.data(), keys, 6, 0), 5);
    EXPECT_STREQ(name, "front door");
    EXPECT_EQ(lum, 50);
    EXPECT_EQ(cst, 31);
    EXPECT_EQ(sat, 8);
    EXPECT_EQ(neg, -3);
    EXPECT_EQ(after, 0) << "the text ends at the first empty line; the entry was cleared";
    // The value member tells found from missing: it stays null for a key that did not appear, even
    // though its destination was set to 0.
    EXPECT_EQ(keys[5].value, nullptr);
    EXPECT_NE(keys[1].value, nullptr);
}

// The size given in the table includes the terminator, so 16 keeps "0123456789abcde" and drops the
// remaining "fXYZ" without an error.
TEST(CtpParseArgs, CharsOfSixteenHoldFifteen) {
    std::string body = "-name 0123456789abcdefXYZ\r\n";
    char name[16];
    CtpKeyTable keys[] = {{"name", kCtpKeyChars, name, sizeof name, nullptr}};
    CtpParseArgs(body.data(), keys, 1, 0);
    EXPECT_STREQ(name, "0123456789abcde");
}

// Keys match in either case unless kCtpArgsCaseSensitive is set. kCtpArgsKeepOld stops the
// clearing of entries that are not found, which is why 9 survives the first call.
TEST(CtpParseArgs, CaseRuleKeepFlagAndNulLines) {
    std::string body = "-Chn 3\r\n";
    int32_t chn = 9;
    CtpKeyTable keys[] = {{"chn", kCtpKeyInt, &chn, 0, nullptr}};
    EXPECT_EQ(CtpParseArgs(body.data(), keys, 1, kCtpArgsCaseSensitive | kCtpArgsKeepOld), 0);
    EXPECT_EQ(chn, 9);
    // The text is set afresh because CtpParseArgs gets it through a writable pointer and may
    // change it.
    body = "-Chn 3\r\n";
    EXPECT_EQ(CtpParseArgs(body.data(), keys, 1, 0), 1);
    EXPECT_EQ(chn, 3);
    // The explicit 16 is needed because the constructor would otherwise stop at the first NUL. In
    // this mode a NUL ends a line, so two in a row form the empty line that ends the text: a and b
    // are read, c stays 0, and the sum is 1 + 2.
    std::string lines("a 1\0-b 2\0\0-c 3\0", 16);
    int32_t a = 0, b = 0, c = 0;
    CtpKeyTable more[] = {{"a", kCtpKeyInt, &a, 0, nullptr},
                          {"b", kCtpKeyInt, &b, 0, nullptr},
                          {"c", kCtpKeyInt, &c, 0, nullptr}};
    EXPECT_EQ(CtpParseArgs(lines.data(), more, 3, kCtpArgsNulLines), 2);
    EXPECT_EQ(a + b + c, 3);
}

// With a null destination the result lands in the table entry itself: an integer in size, a text
// pointer in destination. Such a table is changed by the call and must be set up again before
// reuse. The value 0x80000003 does not fit a positive int32_t, hence the unsigned comparison.
TEST(CtpParseArgs, WithoutDestination) {
    std::string body = "-right 0x80000003\r\n-clientid CLT7\r\n";
    CtpKeyTable keys[] = {{"right", kCtpKeyInt, nullptr, 0, nullptr},
                          {"clientid", kCtpKeyPointer, nullptr, 0, nullptr}};
    EXPECT_EQ(CtpParseArgs(body.data(), keys, 2, 0), 2);
    EXPECT_EQ(static_cast<uint32_t>(keys[0].size), 0x80000003u);
    EXPECT_STREQ(static_cast<const char*>(keys[1].destination), "CLT7");
}

// With a destination given, a pointer key stores the address of the text through it, so
// destination is a const char** here, while a string key assigns to a std::string. Neither needs a
// size.
TEST(CtpParseArgs, TypeThreeAndFour) {
    std::string body = "-model SIM-1\r\n-ver 2.2\r\n";
    std::string model;
    const char* ver = nullptr;
    CtpKeyTable keys[] = {{"model", kCtpKeyString, &model, 0, nullptr},
                          {"ver", kCtpKeyPointer, &ver, 0, nullptr}};
    EXPECT_EQ(CtpParseArgs(body.data(), keys, 2, 0), 2);
    EXPECT_EQ(model, "SIM-1");
    EXPECT_STREQ(ver, "2.2");
}

// The letters beyond the width are skipped up to the separator, not handed to the next field, so
// "%d" still reads the 3.
TEST(CtpScanFields, WidthsNeverOverrunTheField) {
    char user[20];
    int32_t rights = 0;
    // "%20s" into 20 bytes stores 19 characters and the terminator.
    EXPECT_EQ(CtpScanFields(':', "abcdefghijklmnopqrstuvwxyz:3", "%20s:%d",
                            {CtpScanField::chars(user), CtpScanField::integer(&rights)}),
              2);
    EXPECT_STREQ(user, "abcdefghijklmnopqrs");
    EXPECT_EQ(rights, 3);
}

// The skipped "%*s" field takes no output but is counted, so five outputs give a result of 6.
// Spaces around a value are dropped, and the fields split at the separator argument, not at the
// spaces in the format.
TEST(CtpScanFields, FileListLine) {
    char name[64];
    int32_t third = 0, second = 0, fourth = 0, sixth = 0;
    const char* line = "rec001.v264, 1700000000 ,2, 3,skip,99";
    EXPECT_EQ(CtpScanFields(',', line, "%64s %d %d %d %*s %d",
                            {CtpScanField::chars(name), CtpScanField::integer(&third),
                             CtpScanField::integer(&second), CtpScanField::integer(&fourth),
                             CtpScanField::integer(&sixth)}),
              6);
    EXPECT_STREQ(name, "rec001.v264");
    EXPECT_EQ(third, 1700000000);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(fourth, 3);
    EXPECT_EQ(sixth, 99);
}

// The scan stops at the first field it cannot do and returns how many came before it: when the
// text runs out, at the unsupported letter "x", and when the outputs run out. The last call shows
// that "%S" fills a std::string without the trailing space.
TEST(CtpScanFields, EndsAtTextEndBadLetterOrWrongOutput) {
    int32_t a = 0, b = 0;
    double d = 0;
    std::string s;
    EXPECT_EQ(
        CtpScanFields(',', "1", "%d,%d", {CtpScanField::integer(&a), CtpScanField::integer(&b)}),
        1);
    EXPECT_EQ(
        CtpScanFields(',', "1,2", "%d,%x", {CtpScanField::integer(&a), CtpScanField::integer(&b)}),
        1);
    EXPECT_EQ(CtpScanFields(',', "1,2", "%d,%d", {CtpScanField::integer(&a)}), 1);
    EXPECT_EQ(
        CtpScanFields(',', "x , 2.5", "%S,%f", {CtpScanField::string(&s), CtpScanField::real(&d)}),
        2);
    EXPECT_EQ(s, "x");
    EXPECT_DOUBLE_EQ(d, 2.5);
}

}  // namespace
}  // namespace zandor
