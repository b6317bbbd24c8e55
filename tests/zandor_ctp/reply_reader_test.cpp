// Reading one reply from a stream: framings, interim replies, split and
// glued segments, failures, and the overflow cases.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"
#include "zandor/ctp/ctp_reply_reader.h"

namespace zandor {
namespace {

// Hands out scripted segments; a negative entry is a receive result (-2 time-out,
// -1 error), an empty string the peer closing.
class ScriptSource final : public CtpByteSource {
public:
    struct Step {
        std::string bytes;
        int32_t result = 1;  // 1: deliver bytes; 0: closed; -1 / -2: failure
    };
    explicit ScriptSource(std::deque<Step> steps) : steps_(std::move(steps)) {}
    int32_t receive(char* buffer, int32_t size, uint32_t timeout_ms) override {
        // Recorded before the script is looked at, so failing calls count too, and an empty list
        // proves that the reader did not ask for more bytes.
        timeouts.push_back(timeout_ms);
        // A used-up script answers with a time-out, so a reader that wants more than was scripted
        // fails with a code instead of hanging the test.
        if (steps_.empty()) return -2;
        Step& s = steps_.front();
        if (s.result != 1) {
            // Copied out first, because s refers to the element that pop_front destroys.
            const int32_t r = s.result;
            steps_.pop_front();
            return r;
        }
        // Hands over no more than the caller has room for and leaves the rest at the front: a step
        // of 20 bytes read with size 8 arrives as 8, 8 and 4.
        const int32_t n = std::min<int32_t>(size, static_cast<int32_t>(s.bytes.size()));
        std::memcpy(buffer, s.bytes.data(), static_cast<size_t>(n));
        s.bytes.erase(0, static_cast<size_t>(n));
        // An empty step set to deliver is also removed here and returns 0, which the reader takes
        // as the peer closing.
        if (s.bytes.empty()) steps_.pop_front();
        return n;
    }
    std::vector<uint32_t> timeouts;

private:
    std::deque<Step> steps_;
};

struct Collected {
    std::vector<std::string> parts;
    int stop_after = 1000;
};

// Reader callback that stores a copy of each part. It returns 1 to go on and 0 once stop_after
// parts are held, so with stop_after 1 the very first call already asks to stop.
int collect(const char* data, int32_t length, void* context) {
    auto* c = static_cast<Collected*>(context);
    c->parts.emplace_back(data, static_cast<size_t>(length));
    return static_cast<int>(c->parts.size()) < c->stop_after ? 1 : 0;
}

// Feeds the first segment as the caller does (already received), then the
// rest from the source.
CtpReplyResult read(std::vector<std::string> segments, CtpReplyCallbacks callbacks = {},
                    ScriptSource** out_source = nullptr) {
    // Kept between calls and not cleared, so bytes of an earlier reply may lie behind the current
    // segment and only the passed length tells what is valid.
    static std::vector<char> buffer(kCtpBufferSize);
    std::deque<ScriptSource::Step> steps;
    // Starts at 1 because segment 0 is copied into the buffer below, as if the first receive had
    // already happened.
    for (size_t i = 1; i < segments.size(); ++i)
        steps.push_back({segments[i]});
    // Static so that the pointer given through out_source outlives this function. The next call to
    // read replaces the object, so look at the source before reading again.
    static std::unique_ptr<ScriptSource> source;
    source = std::make_unique<ScriptSource>(std::move(steps));
    if (out_source) *out_source = source.get();
    // There must be at least one segment, and the first must fit in kCtpBufferSize; nothing here
    // checks either.
    std::memcpy(buffer.data(), segments[0].data(), segments[0].size());
    return CtpReadReply(*source, buffer.data(), static_cast<int32_t>(segments[0].size()), 5000,
                        callbacks);
}

// One reply and its expected outcome. A null text means that only the code is compared.
struct Case {
    const char* label;
    std::vector<std::string> segments;
    int32_t code;
    const char* text;
};

class CtpReplyWithoutCallback : public ::testing::TestWithParam<Case> {};

TEST_P(CtpReplyWithoutCallback, CodeAndText) {
    const Case& c = GetParam();
    CtpReplyResult r = read(c.segments);
    EXPECT_EQ(r.code, c.code);
    if (c.text) {
        EXPECT_EQ(r.text, c.text);
    }
}

// Exactly 20 bytes: two lines of 9 and the 2 of the empty line. The cases write Content-Length: 20
// by hand, so a change of this text must change them too.
const std::string kBody = "-lum 50\r\n-cst 40\r\n\r\n";

// Status 200 becomes code 0, and without a body the text is the rest of the status line with its
// leading space. Other statuses such as 401 pass through, but 99 and 1000 are refused like a
// malformed line. A body that cannot be taken gives 11, even on a 404 with a length of -1, so a
// bad length outranks the status. Repeated lengths are accepted only if they agree, and header
// names match in either case. 18446744073709551617 is 2^64 + 1, which would wrap to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtpReplyWithoutCallback,
    ::testing::Values(
        Case{"status only", {"CTP/1.0 200 OK\r\n\r\n"}, 0, " OK"},
        Case{"device code", {"CTP/1.0 401 Unauthorized\r\n\r\n"}, 401, " Unauthorized"},
        Case{"minor version accepted", {"CTP/1.1 200 OK\r\n\r\n"}, 0, " OK"},
        Case{"content length body",
             {"CTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n" + kBody},
             0,
             kBody.c_str()},
        Case{"body in pieces",
             {"CTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n-lum", " 50\r\n-cst", " 40\r\n\r\n"},
             0,
             kBody.c_str()},
        // Exactly Content-Length bytes are enough: the reader must not wait
        // for one more.
        Case{"exactly content length after split header",
             {"CTP/1.0 200 OK\r\nContent-", "Length: 20\r\n\r\n", kBody},
             0,
             kBody.c_str()},
        Case{"status line split", {"CTP/1", ".0 200 OK\r", "\n\r\n"}, 0, " OK"},
        Case{"content length zero", {"CTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"}, 11, nullptr},
        Case{
            "content length 5000", {"CTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n"}, 11, nullptr},
        // Found by fuzzing: a length beyond 32 bits is a body that cannot be
        // taken, never a count clamped or wrapped.
        Case{"content length beyond 32 bits",
             {"CTP/1.0 200 OK\r\nContent-Length: 7555559555559\r\n\r\n" + kBody},
             11,
             nullptr},
        Case{"content length one past i32",
             {"CTP/1.0 200 OK\r\nContent-Length: 2147483648\r\n\r\n" + kBody},
             11,
             nullptr},
        Case{"content length beyond 64 bits",
             {"CTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n" + kBody},
             11,
             nullptr},
        Case{"chunked without callback",
             {"CTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
             11,
             nullptr},
        Case{"continue then final in one segment",
             {"CTP/1.0 100 Continue\r\n\r\nCTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n" + kBody},
             0,
             kBody.c_str()},
        Case{"continue then final later",
             {"CTP/1.0 100 Continue\r\n\r\n", "CTP/1.0 404 Not Found\r\n\r\n"},
             404,
             nullptr},
        Case{"retry after",
             {"CTP/1.0 503 Service Unavailable\r\nRetry-After: 30\r\n\r\n"},
             CtpRetryAfterCode(30),
             nullptr},
        Case{"status 99", {"CTP/1.0 99 Low\r\n\r\n"}, 3, nullptr},
        Case{"status 1000", {"CTP/1.0 1000 High\r\n\r\n"}, 3, nullptr},
        Case{"not ctp", {"HTTP/1.0 200 OK\r\n\r\n"}, 3, nullptr},
        Case{"garbage without line end", {"garbage"}, 3, nullptr},
        // Found by fuzzing: a NUL before the line end must not hide the line end.
        Case{"nul in status line", {std::string("CTP/1.0 2\0 0\r\n\r\n", 16)}, 3, nullptr},
        Case{"timeout", {"CTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n-lum"}, 1, nullptr},
        Case{"content length repeated alike",
             {"CTP/1.0 200 OK\r\nContent-Length: 20\r\ncontent-length: 20\r\n\r\n" + kBody},
             0,
             kBody.c_str()},
        Case{"content lengths disagree",
             {"CTP/1.0 200 OK\r\nContent-Length: 20\r\nContent-Length: 4\r\n\r\n" + kBody},
             11,
             nullptr},
        Case{"content length negative",
             {"CTP/1.0 404 Not Found\r\nContent-Length: -1\r\n\r\n"},
             11,
             nullptr},
        Case{"content length beyond 64 bits",
             {"CTP/1.0 200 OK\r\nContent-Length: 18446744073709551617\r\n\r\n"},
             11,
             nullptr},
        Case{"content length huge",
             {"CTP/1.0 200 OK\r\nContent-Length: 7555559555559\r\n\r\n"},
             11,
             nullptr}));

// With a callback too, the length is read in 64 bits (never wrapped to a
// small or negative one): one beyond what the reader counts, or a bad one, is
// refused before any byte is handed over.
TEST(CtpReplyReader, ContentLengthWithCallbackIsReadIn64Bits) {
    Collected c;
    CtpReplyResult r =
        read({"CTP/1.0 200 OK\r\nContent-Length: 7555559555559\r\n\r\nabc"}, {&collect, &c});
    EXPECT_EQ(r.code, 11);
    EXPECT_TRUE(c.parts.empty());

    Collected bad;
    // The text after the header is a complete line, so a reader that ignored the bad length would
    // have something to deliver and the check on parts would fail.
    r = read({"CTP/1.0 200 OK\r\nContent-Length: -3\r\n\r\nline\r\n\r\n"}, {&collect, &bad});
    EXPECT_EQ(r.code, 11);
    EXPECT_TRUE(bad.parts.empty());
}

TEST(CtpReplyReader, FirstReceiveFailures) {
    // This source could only answer with a time-out, so the error and closed codes below must come
    // from the length argument, which carries the result of the caller's first receive.
    ScriptSource none({});
    std::vector<char> buffer(kCtpBufferSize);
    EXPECT_EQ(CtpReadReply(none, buffer.data(), -2, 5000, {}).code, kCtpTimeout);
    EXPECT_EQ(CtpReadReply(none, buffer.data(), -1, 5000, {}).code, kCtpSocketError);
    EXPECT_EQ(CtpReadReply(none, buffer.data(), 0, 5000, {}).code, kCtpClosedByDevice);
}

TEST(CtpReplyReader, LaterReceiveFailures) {
    std::vector<char> buffer(kCtpBufferSize);
    const std::string head = "CTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n";
    for (auto [result, code] : {std::pair{0, kCtpClosedByDevice}, std::pair{-1, kCtpSocketError},
                                std::pair{-2, kCtpTimeout}}) {
        // The head promises 20 bytes and none are there yet, so the reader's first call to the
        // source meets the scripted failure.
        ScriptSource source({{"", result}});
        std::memcpy(buffer.data(), head.data(), head.size());
        EXPECT_EQ(
            CtpReadReply(source, buffer.data(), static_cast<int32_t>(head.size()), 5000, {}).code,
            code);
        // Must stop the test when it fails, since the next line reads element 0.
        ASSERT_FALSE(source.timeouts.empty());
        EXPECT_EQ(source.timeouts[0], 2500u) << "the body waits half the command time-out";
    }
}

TEST(CtpReplyReader, CookieOfOkReply) {
    CtpReplyResult r =
        read({"CTP/1.0 200 OK\r\nCookie: CLT0123456789ABCDEFGHIJ\r\n"
              "Content-Length: 4\r\n\r\nabcd"});
    EXPECT_EQ(r.code, 0);
    // The value sent has 23 characters; the last four, GHIJ, are cut off.
    EXPECT_EQ(r.cookie, "CLT0123456789ABCDEF") << "at most 19 characters";
}

TEST(CtpReplyReader, LineModeStopsAtEmptyLineOrZeroReturn) {
    Collected c;
    CtpReplyCallbacks cb{&collect, &c, false};
    // The line "-b 2" is split across the segments and must be joined before it is delivered.
    // Lines arrive without their CR LF, and the text after the empty line is not handed over.
    CtpReplyResult r = read({"CTP/1.0 200 OK\r\n\r\n-a 1\r\n-b", " 2\r\n\r\n-never\r\n"}, cb);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(c.parts, (std::vector<std::string>{"-a 1", "-b 2"}));
    Collected first_only;
    // The callback returns 0 after "-a 1", so "-b 2" stays undelivered although it is already in
    // the buffer.
    first_only.stop_after = 1;
    read({"CTP/1.0 200 OK\r\n\r\n-a 1\r\n-b 2\r\n\r\n"}, {&collect, &first_only, false});
    EXPECT_EQ(first_only.parts.size(), 1u);
}

TEST(CtpReplyReader, ChunksTextAndRaw) {
    // Kept as an array because of the NUL in the first chunk: sizeof sees the full length, less
    // one for the terminator, where a plain C string would end at the NUL.
    static constexpr char kReply[] =
        "CTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab\0de\r\n3\r\nxyz\r\n0\r\n\r\n";
    const std::string reply(kReply, sizeof kReply - 1);
    Collected text;
    read({reply}, {&collect, &text, false});
    ASSERT_EQ(text.parts.size(), 2u);
    // The size of 5 counts the NUL, so the length given to the callback comes from the chunk and
    // not from a string search.
    EXPECT_EQ(text.parts[0].size(), 5u);
    EXPECT_STREQ(text.parts[1].c_str(), "xyz");
    Collected raw;
    ScriptSource* source = nullptr;
    CtpReplyResult r =
        read({reply.substr(0, 55), reply.substr(55)}, {&collect, &raw, true}, &source);
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(raw.parts.size(), 2u);
    EXPECT_EQ(raw.parts[0], std::string("ab\0de", 5));
    EXPECT_EQ(raw.parts[1], "xyz");
}

TEST(CtpReplyReader, BlocksOfAContentLengthBodyStopAtItsLength) {
    Collected c;
    CtpReplyResult r =
        read({"CTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nabc", "defEXTRA"}, {&collect, &c});
    EXPECT_EQ(r.code, 0);
    // The parts are joined because the test fixes only the bytes delivered, not how they are
    // divided among the calls.
    std::string all;
    for (auto& p : c.parts)
        all += p;
    EXPECT_EQ(all, "abcdef");
}

TEST(CtpReplyReader, LengthBeyond32BitsWithCallbackIsRefusedUnread) {
    // 2147483648 is 2^31, one past the largest signed 32-bit value, and 4294967297 is 2^32 + 1,
    // which would wrap to a believable length of 1.
    for (const char* length : {"7555559555559", "2147483648", "4294967297"}) {
        Collected c;
        ScriptSource* source = nullptr;
        CtpReplyResult r =
            read({std::string("CTP/1.0 200 OK\r\nContent-Length: ") + length + "\r\n\r\n" + kBody},
                 {&collect, &c}, &source);
        EXPECT_EQ(r.code, kCtpOverflow) << length;
        EXPECT_TRUE(c.parts.empty()) << length;
        EXPECT_TRUE(source->timeouts.empty()) << length << ": no waiting for that body";
    }
}

TEST(CtpReplyReader, OverlongLineOrChunkReportsOverflowAtOnce) {
    Collected c;
    std::string line = "CTP/1.0 200 OK\r\n\r\n" + std::string(6000, 'x');
    ScriptSource* source = nullptr;
    // The 18 header bytes and 4981 of the x's come first, the other 1019 follow from the source.
    // Neither segment holds a line end, so the line outgrows the buffer.
    std::vector<std::string> segments{line.substr(0, 4999), line.substr(4999)};
    CtpReplyResult r = read(segments, {&collect, &c}, &source);
    EXPECT_EQ(r.code, kCtpOverflow);
    Collected d;
    // Chunk sizes are hexadecimal: 2000 means 8192 bytes. The overflow has to be reported from the
    // size line alone, with only two data bytes present.
    r = read({"CTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2000\r\nxx"}, {&collect, &d},
             &source);
    EXPECT_EQ(r.code, kCtpOverflow);
    // The second read has replaced the source, so this looks at the chunk case only, not at the
    // overlong line.
    EXPECT_TRUE(source->timeouts.empty()) << "no waiting for a chunk that can never fit";
}

}  // namespace
}  // namespace zandor
