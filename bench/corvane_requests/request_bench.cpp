// One account request against cloudsim on loopback: the time the client
// takes beyond the server's own time for the request (cloudsim logs it),
// beside the same figure for a raw socket POST of the same bytes in the
// same run.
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
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes its own copy, so sorting leaves the caller's per-round order intact. For an even count it
// picks the upper of the two middle values, not their mean: with 200 values, index 100 of the
// sorted list. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double us_since(Clock::time_point t) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

// "http://127.0.0.1:PORT/" -> PORT.
uint16_t port_of(const std::string& url) {
    const size_t colon = url.rfind(':');
    return static_cast<uint16_t>(std::atoi(url.c_str() + colon + 1));
}

// One POST over a plain socket; the number of reply bytes read.
size_t raw_post(uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size_t got = 0;
    // A failed connect or a partial send skips the reading, so the result is 0 and the caller
    // counts the round as not completed. MSG_NOSIGNAL turns a closed peer into an error return
    // instead of a SIGPIPE that would end the process.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buf[4096];
        ssize_t n;
        // Reads until the server closes the connection, which is why the request must carry
        // "Connection: close"; a kept-open connection would leave recv blocking.
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    int requests = 200;
    // Stopping one short of argc guarantees that a value follows the option. Values below 10, and
    // text that atoi reads as 0, become 10.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--requests") == 0)
            requests = std::max(10, std::atoi(argv[i + 1]));
    }
    // Declared before the simulator, so it is destroyed after it.
    test_support::TempDir dir;
    ::setenv("CORVANE_DATA_DIR", (dir.path() / "data").c_str(), 1);
    test_support::Cloudsim sim;
    if (!sim.ok()) {
        std::fprintf(stderr, "cloudsim did not start: %s\n", sim.error().c_str());
        return 1;
    }
    // StartGetStorageServices takes no arguments, so the address and user are put into the program
    // state before the first round.
    corvane::app::g_requestUrl = sim.account_url();
    corvane::app::g_requestUser = "user1";

    const std::string body = corvane::account::sppacket_wire_body(
        corvane::account::sppacket_body(corvane::account::AccountRequest::kGetStorageServices,
                                        {std::string("user1")}),
        "GBK");
    // Content-Length counts the bytes of the already encoded body, so the body must be converted
    // to GBK before this header is built.
    const std::string raw =
        "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=GBK\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const uint16_t port = port_of(sim.account_url());

    std::vector<double> raw_total, exchange_total, hop;
    size_t raw_ok = 0, exchange_ok = 0;
    // Interleaved, so that a slow moment of the machine hits both.
    for (int i = 0; i < requests; ++i) {
        auto t = Clock::now();
        if (raw_post(port, raw) > 0) ++raw_ok;
        raw_total.push_back(us_since(t));
        t = Clock::now();
        auto exchange = corvane::account::StartGetStorageServices();
        if (exchange->wait_for(10000) && exchange->result().stored()) ++exchange_ok;
        exchange_total.push_back(us_since(t));
        // Released after its time is recorded and before the next clock starts, so tearing it down
        // counts towards neither figure.
        exchange.reset();
        // What one worker thread alone costs on this machine now.
        t = Clock::now();
        std::thread([] {}).join();
        hop.push_back(us_since(t));
    }
    // The log holds the two requests of each round in order.
    const auto log = sim.requests_of("GetStorageServices");
    // The pairing below relies on position: round 3 owns entries 6 (raw) and 7 (exchange). One
    // missing or extra entry would shift later pairs, so 200 rounds must give exactly 400.
    if (log.size() != static_cast<size_t>(2 * requests)) {
        std::printf("INVALID: the server logged %zu requests, not %d\n", log.size(), 2 * requests);
        return 1;
    }
    std::vector<double> raw_beyond, exchange_beyond, server;
    for (int i = 0; i < requests; ++i) {
        raw_beyond.push_back(raw_total[i] - static_cast<double>(log[2 * i].server_us));
        exchange_beyond.push_back(exchange_total[i] -
                                  static_cast<double>(log[2 * i + 1].server_us));
        server.push_back(static_cast<double>(log[2 * i + 1].server_us));
    }
    std::printf("requests: %d (completed: raw %zu, exchange %zu)\n", requests, raw_ok, exchange_ok);
    std::printf("median server time: %.0f us\n", median(server));
    std::printf(
        "median beyond the server's own time: raw socket POST %.0f us, account exchange %.0f us "
        "(+%.0f us; one empty worker thread now costs %.0f us)\n",
        median(raw_beyond), median(exchange_beyond), median(exchange_beyond) - median(raw_beyond),
        median(hop));
    // The figures are printed even when a round failed, since its time is in the lists too; the
    // exit code 1 marks them as unusable.
    const bool valid =
        raw_ok == static_cast<size_t>(requests) && exchange_ok == static_cast<size_t>(requests);
    if (!valid) std::printf("INVALID: not every request completed\n");
    return valid ? 0 : 1;
}
