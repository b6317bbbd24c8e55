// The plain-socket exchange over a socket pair: a peer thread answers once
// the request has come (the exchange drops input that is there before).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"
#include "zandor/ctp/ctp_exchange.h"

namespace zandor {
namespace {

struct ExchangeCase {
    const char* name;
    std::string answer;
    int32_t code;
    // Left empty where the text is not to be checked.
    std::string text;
};

// The rows cover an interim 100 reply that is skipped, a refusal whose reason keeps its leading
// blank, and lengths that are negative or contradict each other (2, then 3).
const ExchangeCase kCases[] = {
    {"Body", "CTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n-a 1\r\n", 0, "-a 1\r\n"},
    {"ContinueFirst", "CTP/1.0 100 Continue\r\n\r\nCTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok",
     0, "ok"},
    {"DeviceCode", "CTP/1.0 401 Unauthorized\r\n\r\n", 401, " Unauthorized"},
    {"RetryAfter", "CTP/1.0 503 Busy\r\nRetry-After: 7\r\n\r\n", CtpRetryAfterCode(7), ""},
    {"NotCtp", "HTTP/1.1 200 OK\r\n\r\n", kCtpBadAck, ""},
    {"NegativeLength", "CTP/1.0 200 OK\r\nContent-Length: -2\r\n\r\n", kCtpOverflow, ""},
    {"LengthsDisagree", "CTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
     kCtpOverflow, ""},
};

class CtpExchangeCases : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(CtpExchangeCases, CodeAndText) {
    const ExchangeCase& c = GetParam();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // Goes in as the request's body and comes back as the reply's body or the reason.
    std::string text = "-list\r\n\r\n";
    // After answering, the peer shuts down its sending side, so a reader that wants more meets the
    // end of the stream instead of waiting out the 2000 ms.
    std::thread peer([&] {
        char request[256];
        if (::recv(fds[1], request, sizeof request, 0) > 0) {
            ::send(fds[1], c.answer.data(), c.answer.size(), MSG_NOSIGNAL);
        }
        ::shutdown(fds[1], SHUT_WR);
    });
    const int32_t code = CtpExchange(fds[0], "getinfo", &text, nullptr, 2000);
    // The peer still uses fds[1] until it ends, so the join comes before the closes.
    peer.join();
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(code, c.code);
    if (!c.text.empty()) {
        EXPECT_EQ(text, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CtpExchangeCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zandor
