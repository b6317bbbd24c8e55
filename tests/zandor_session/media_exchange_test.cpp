// The media exchange over a socket pair: the device's whole answer waits in
// the socket before the request goes out, so the reading is all that varies.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"
#include "zandor/session/media_exchange.h"

namespace zandor {
namespace {

// Each table row gives the bytes a device answers with and what the exchange must make of them: a
// result code, the reply body, and the stream bytes that came in behind the reply. The test sends
// the answer into one end of a socket pair, closes that end for writing, and runs the exchange on
// the other.
struct Case {
    const char* name;
    std::string answer;
    int32_t code;
    std::string body = "";
    std::string rest = "";
};

// Rows with a nonzero code leave body and rest empty, even where bytes had arrived, as with "abc"
// or STREAM.
const Case kCases[] = {
    {"BodyThenStream", "CTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n-a 1\r\nSTREAM", 0, "-a 1\r\n",
     "STREAM"},
    {"ContinueFirst", "CTP/1.0 100 Continue\r\n\r\nCTP/1.0 200 OK\r\n\r\nSTREAM", 0, "", "STREAM"},
    {"DeviceCode", "CTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", 404},
    {"NotCtp", "HTTP/1.1 200 OK\r\n\r\n", kCtpBadProtocol},
    {"NegativeLength", "CTP/1.0 200 OK\r\nContent-Length: -2\r\n\r\nSTREAM", kCtpOverflow},
    {"LengthsDisagree", "CTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
     kCtpOverflow},
    {"HugeLength", "CTP/1.0 200 OK\r\nContent-Length: 7555559555559\r\n\r\n", kCtpOverflow},
    {"ClosedEarly", "CTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc", kCtpClosedByDevice},
};

class MediaExchangeCases : public ::testing::TestWithParam<Case> {};

TEST_P(MediaExchangeCases, ReadsTheReplyAndKeepsTheStream) {
    const Case& c = GetParam();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // The answers are short enough for the socket buffer, so this doesn't block without a reader.
    // Only the write side is shut down afterwards: the request can still go out, and ClosedEarly
    // meets the end of the stream after 3 of its 9 bytes.
    ASSERT_EQ(::send(fds[1], c.answer.data(), c.answer.size(), 0),
              static_cast<ssize_t>(c.answer.size()));
    ::shutdown(fds[1], SHUT_WR);
    const MediaExchangeResult r = MediaExchange(fds[0], "startstream", "-chn 0\r\n\r\n", 2000);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(std::string(r.rest.begin(), r.rest.end()), c.rest);
}

INSTANTIATE_TEST_SUITE_P(Table, MediaExchangeCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zandor
