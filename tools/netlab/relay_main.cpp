// netlab-relay: the impairment relay as a program (see relay_options.cpp for
// the flags). It ends by itself after --max-seconds, or on SIGINT/SIGTERM,
// and prints its counters.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tools/netlab/relay.h"
#include "tools/netlab/relay_options.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(netlab::relay_usage(), stdout);
        return 0;
    }
    netlab::RelayOptions options;
    std::string error;
    if (!netlab::parse_relay_args(args, &options, &error)) {
        std::fprintf(stderr, "netlab-relay: %s\n%s", error.c_str(), netlab::relay_usage());
        return 2;
    }

    // Blocked before the relay's thread starts, so only sigtimedwait sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto relay = netlab::Relay::start(options.config, &error);
    if (!relay) {
        std::fprintf(stderr, "netlab-relay: %s\n", error.c_str());
        return 1;
    }
    std::printf("LISTEN=%s\n", relay->local_endpoint().to_string().c_str());
    std::fflush(stdout);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.max_seconds);
    for (;;) {
        auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds(0)) break;
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (sigtimedwait(&stop_signals, nullptr, &wait) >= 0) break;  // asked to stop
        if (errno == EAGAIN) break;                                   // time is up
    }

    relay->stop();
    std::fputs(netlab::format_counters(relay->counters()).c_str(), stdout);
    return 0;
}
