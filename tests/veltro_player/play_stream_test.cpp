// The "PLAY" stream source against a stub server on loopback: the request
// line, the reply's keys, frames read from the spooled stream, and the
// refusals (a name with CR or LF, a long host, a reply without keys).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "tests/support/wait.h"
#include "tests/veltro_player/play_stub_server.h"
#include "veltro/ui/player/play_stream_source.h"

namespace veltro {
namespace {

// One reply text, the number of keys the parser should report, and the fields it should leave in
// FileInfo.
struct ReplyCase {
    const char* text;
    int found;
    uint32_t rate, duration_ms, start, end;
};

class PlayReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(PlayReply, KeysAndDefaults) {
    const ReplyCase c = GetParam();
    // Zeroed first, so the 8000 and 99999000 expected for missing keys can only come from the
    // parser.
    FileInfo info{};
    EXPECT_EQ(ParsePlayReply(c.text, &info), c.found);
    EXPECT_EQ(info.sample_rate, c.rate);
    EXPECT_EQ(info.duration_ms, c.duration_ms);
    EXPECT_EQ(info.start_time, c.start);
    EXPECT_EQ(info.end_time, c.end);
}

// Duration is in milliseconds, start and end in seconds: 100 + 90000 / 1000 gives the end 190. A
// key also counts without its dash and with "=" before the value. With no duration key, 99999000
// ms gives the end 99999.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayReply,
    ::testing::Values(
        ReplyCase{"-nSamplesPerSec 16000\r\n-dwDuration 90000\r\n-tmStart 100\r\n\r\n", 3, 16000,
                  90000, 100, 190},
        ReplyCase{"dwDuration=5000\r\n\r\n", 1, 8000, 5000, 0, 5},
        ReplyCase{"404 Not Found\r\n\r\n", 0, 8000, 99999000, 0, 99999},
        ReplyCase{"", 0, 8000, 99999000, 0, 99999}));

// Opens `name` through the table with a parameter for the stub; the result
// and the handle.
struct Opened {
    int result;
    void* handle;
};

// The handle goes both ways: open() reads the parameter's address from it and on success leaves
// the stream's handle there. After a failure null is returned instead, so a caller cannot take
// &param for an open stream.
Opened OpenPlay(const std::string& name, PlayOpenParam& param) {
    void* handle = &param;
    const int result = GetPlayStreamOps()->open(name.c_str(), &handle);
    return {result, result == 0 ? handle : nullptr};
}

// Builds one stream record: six 32-bit words, then the data. The second word counts what follows
// it, four words (16 bytes) plus the data, so 8 data bytes give 24 there and 32 bytes in all. The
// last word is 1 for kind 1 and 0 otherwise.
std::vector<uint8_t> Record(uint32_t kind, uint32_t ts, std::vector<uint8_t> data) {
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t v) {
        // Lowest byte first, whatever the byte order of the machine running the test.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(0);
    put(static_cast<uint32_t>(16 + data.size()));
    put(kind);
    put(static_cast<uint32_t>(data.size()));
    put(ts);
    put(kind == 1 ? 1 : 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(PlayStream, SendsTheRequestAndReadsTheSpooledFrames) {
    std::vector<uint8_t> stream = Record(1, 0, {0, 0, 0, 1, 0x65, 1, 2, 3});
    const std::vector<uint8_t> second = Record(2, 40, std::vector<uint8_t>(320, 0xD5));
    stream.insert(stream.end(), second.begin(), second.end());
    player_test::PlayStubServer server("-dwDuration 2000\r\n-nChannels 1\r\n\r\n", stream);
    PlayOpenParam param;
    param.host = "127.0.0.1";
    param.port = server.port();
    const Opened opened = OpenPlay("/rec/a b.v264", param);
    ASSERT_EQ(opened.result, 0);
    // The space in the name goes out unescaped. The stub stores the request before it replies, so
    // the line is complete once open() has succeeded.
    EXPECT_EQ(server.request(), "PLAY /rec/a b.v264\r\n");
    const FileReaderOps* ops = GetPlayStreamOps();
    FileInfo info{};
    ASSERT_EQ(ops->get_info(&info, opened.handle), 0);
    EXPECT_EQ(info.duration_ms, 2000u);
    // The spool file: made exclusively, for this user only, named "ZPF...".
    const std::string spool = recfile::RemoteFileSpoolPath(opened.handle);
    struct stat status {};
    // Has to be looked at while the stream is open, since close() removes the file.
    ASSERT_EQ(::stat(spool.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(std::filesystem::path(spool).filename().string().substr(0, 3), "ZPF");
    std::vector<uint32_t> kinds;
    std::vector<uint8_t> buffer(4096);
    // The stream may still be arriving, so a result that is neither a frame nor the end just means
    // another try. The length is passed by address and therefore set back to the buffer's full
    // size on each pass.
    ASSERT_TRUE(test_support::wait_until([&] {
        uint32_t kind = 0, ts = 0, flags = 0;
        uint32_t length = static_cast<uint32_t>(buffer.size());
        const int r = ops->read_frame(&kind, &ts, buffer.data(), &length, &flags, opened.handle);
        if (r == 0) kinds.push_back(kind);
        return r == ZKF_ERR_END_OF_FILE;
    }));
    EXPECT_EQ(kinds, (std::vector<uint32_t>{1, 2}));
    ops->close(opened.handle);
    EXPECT_FALSE(std::filesystem::exists(spool));
}

// What is opened, what the stub replies, and how far the attempt may get: whether a connection is
// made and whether the reply text is shown.
struct RefusalCase {
    const char* name;
    const char* host;
    std::string reply;
    int result;
    bool reaches_server;
    bool shows_reply;
};

class PlayRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PlayRefusal, ResultAndWhatIsShown) {
    const RefusalCase c = GetParam();
    // The stub listens in every case, so zero connections shows that the client stopped before
    // connecting, not that nobody was there.
    player_test::PlayStubServer server(c.reply, {});
    PlayOpenParam param;
    param.host = c.host;
    param.port = server.port();
    std::vector<std::string> shown;
    param.show_reply = [&shown](const std::string& text) { shown.push_back(text); };
    const Opened opened = OpenPlay(c.name, param);
    EXPECT_EQ(opened.result, c.result);
    if (c.reaches_server) {
        // The count is raised on the stub's thread, so it is waited for rather than read once.
        EXPECT_TRUE(test_support::wait_until([&] { return server.connections() == 1; }));
    } else {
        EXPECT_EQ(server.connections(), 0);
    }
    EXPECT_EQ(shown.size(), c.shows_reply ? 1u : 0u);
    if (c.shows_reply && !shown.empty()) {
        // Only the final CR LF, the blank line that ends the reply, is cut off; the one closing
        // the text line stays.
        EXPECT_EQ(shown[0], c.reply.substr(0, c.reply.size() - 2));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayRefusal,
    ::testing::Values(
        // A line break in the name would start a second request.
        RefusalCase{"a.v264\r\nDELETE x", "127.0.0.1", "-dwDuration 1\r\n\r\n", kPlayRefusedName,
                    false, false},
        RefusalCase{"a.v264\nX", "127.0.0.1", "-dwDuration 1\r\n\r\n", kPlayRefusedName, false,
                    false},
        RefusalCase{"a.v264", "a-host-name-of-sixty-four-characters-is-one-more-than-the-fields",
                    "-dwDuration 1\r\n\r\n", kPlayHostUnresolved, false, false},
        // The reply is text for the user, never markup.
        RefusalCase{"a.v264", "127.0.0.1", "<b>No such file</b>\r\n\r\n", kPlayNoKeys, true, true},
        // No reply within the wait: nothing is shown.
        RefusalCase{"a.v264", "127.0.0.1", "", kPlayNoKeys, true, false}));

TEST(PlayStream, ConnectionRefusedGivesFive) {
    uint16_t port = 0;
    {
        // The port number is copied out of this block. At its end the client socket closes first,
        // then the stub joins its thread and releases the listener, so nothing listens on that
        // port when OpenPlay tries it.
        player_test::PlayStubServer closed("x", {});
        port = closed.port();
        // Take its one connection so it ends, and the port closes with it.
        platform::net::Socket s = platform::net::tcp_socket();
        platform::net::connect_with_timeout(s, {*platform::net::parse_ipv4("127.0.0.1"), port},
                                            1000);
    }
    PlayOpenParam param;
    param.host = "127.0.0.1";
    param.port = port;
    EXPECT_EQ(OpenPlay("a.v264", param).result, kPlayCannotConnect);
}

}  // namespace
}  // namespace veltro
