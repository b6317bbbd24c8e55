// Time of one account request against a local HTTP server, beside the time
// of the same POST over a raw socket to the same server in the same run:
// what the client adds beyond the server's own time and the kernel's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corvane/account/account_requests.h"
#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/net/http_client.h"
#include "tests/corvane_requests/http_peer.h"
#include "tests/support/files.h"

namespace {

using Clock = std::chrono::steady_clock;

double median_us(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One POST over a plain socket; the number of reply bytes read, 0 on failure.
size_t raw_post(uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size_t got = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    int requests = 300;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--requests") == 0)
            requests = std::max(10, std::atoi(argv[i + 1]));
    }
    test_support::TempDir dir;
    ::setenv("CORVANE_DATA_DIR", (dir.path() / "data").c_str(), 1);
    corvane_test::HttpPeer peer;
    if (!peer.ok()) {
        std::fprintf(stderr, "no server: %s\n", peer.error().c_str());
        return 1;
    }
    corvane::app::g_requestUrl = peer.url();
    corvane::app::g_requestUser = "user1";

    const std::string body = corvane::account::sppacket_body(
        corvane::account::AccountRequest::kGetStorageServices, {std::string("user1")});
    const std::string raw =
        "POST /account HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=GBK\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const size_t expected_reply = std::strlen(corvane_test::HttpPeer::kDefaultReply);

    std::vector<double> raw_us, curl_us, exchange_us, hop_us;
    size_t raw_ok = 0, curl_ok = 0, exchange_ok = 0;
    corvane::net::HttpRequest request;
    request.url = peer.url();
    request.body = body;
    request.content_type = "text/xml; charset=GBK";
    const corvane::net::HttpOptions options = corvane::net::http_options_from_settings();
    // Interleaved, so that a slow moment of the machine hits all three.
    for (int i = 0; i < requests; ++i) {
        auto t0 = Clock::now();
        if (raw_post(peer.port(), raw) > expected_reply) ++raw_ok;
        auto t1 = Clock::now();
        const corvane::net::HttpReply reply = corvane::net::http_exchange(request, options);
        if (reply.ok() && reply.body.size() == expected_reply) ++curl_ok;
        auto t2 = Clock::now();
        auto exchange = corvane::account::StartGetStorageServices();
        if (exchange->wait_for(10000) && exchange->result().stored()) ++exchange_ok;
        auto t3 = Clock::now();
        // What a worker thread alone costs on this machine now.
        std::thread([] {}).join();
        auto t4 = Clock::now();
        hop_us.push_back(std::chrono::duration<double, std::micro>(t4 - t3).count());
        raw_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        curl_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        exchange_us.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
        peer.clear_requests();
    }
    const double raw_m = median_us(raw_us), curl_m = median_us(curl_us),
                 ex_m = median_us(exchange_us);
    std::printf("requests: %d (completed: raw %zu, libcurl %zu, exchange %zu)\n", requests, raw_ok,
                curl_ok, exchange_ok);
    std::printf(
        "median per request: raw socket %.0f us, libcurl alone %.0f us, account exchange %.0f us\n",
        raw_m, curl_m, ex_m);
    std::printf("one empty worker thread started and joined: %.0f us\n", median_us(hop_us));
    std::printf("beyond the raw POST: libcurl %+.0f us, exchange %+.0f us (ratio %.2f)\n",
                curl_m - raw_m, ex_m - raw_m, raw_m > 0 ? ex_m / raw_m : 0.0);
    // The reference must have done its work, or the comparison means nothing.
    const bool valid =
        raw_ok == static_cast<size_t>(requests) && exchange_ok == static_cast<size_t>(requests);
    if (!valid) std::printf("INVALID: not every request completed\n");
    return valid ? 0 : 1;
}
