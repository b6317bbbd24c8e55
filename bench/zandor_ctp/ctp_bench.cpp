// zandor_ctp_bench: command round trips per second through the manager and
// LAN search times. Every loop is bounded in time; traffic stays on loopback
// or inside the namespaces the bench makes.
//
//   --seconds N     length of each round-trip run (default 3)
//   --namespaces    also time a search over 50 device namespaces
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/devtext/ctp_records.h"
#include "tools/devsim/ctp_service.h"
#include "tools/devsim/discovery_service.h"
#include "tools/netlab/lab.h"
#include "tools/netlab/netns.h"
#include "zandor/zandor_ctp.h"
#include "zandor/ctp/ctp_discovery.h"
#include "zandor/ctp/ctp_library.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each connection gets one thread that sends its next echo after the last one has returned, so
// `connections` is also the limit on commands in flight. The library is initialised and shut down
// inside the call, so the run with 100 connections doesn't inherit the one from the run before.
void round_trips(uint16_t port, int connections, double seconds) {
    zandor::CtpManagerOptions options;
    // 1 << 30 seconds is about 34 years, so no keepalive falls due in a run and adds to the
    // measured traffic.
    options.keepalive_seconds = 1 << 30;
    zandor::CtpInitLibrary(options);
    std::vector<CtpConnection*> conns;
    for (int i = 0; i < connections; ++i) {
        CtpConnection* c = CTPCreateConn();
        // All connects finish before the clock starts, so login time stays out of the rate. On
        // failure no thread is running yet, and the library can be shut down at once.
        if (CTPConnect(c, "127.0.0.1", port, "admin", "admin", 0) != 0) {
            std::printf("connect %d failed\n", i);
            zandor::CtpUninitLibrary();
            return;
        }
        conns.push_back(c);
    }
    std::atomic<long> done{0}, failed{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int i = 0; i < connections; ++i) {
        // `i` is captured by value because the loop changes it while earlier threads run. The rest
        // is captured by reference, which holds because all threads are joined before the function
        // returns.
        threads.emplace_back([&, i] {
            // The key table points at this buffer, so every thread needs its own.
            char status[16];
            CtpKeyTable keys[] = {{"status", kCtpKeyChars, status, sizeof status, nullptr}};
            // The deadline is tested between commands, so a command under way when time runs out
            // is still finished and counted.
            while (seconds_since(start) < seconds) {
                if (CTPQueryCmd(conns[i], "echo", "-list\r\n\r\n", keys, 1) == 0) {
                    ++done;
                } else {
                    ++failed;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // Taken after the joins, so the rate is divided by the time really used, including those last
    // commands, and not by the requested `seconds`.
    const double elapsed = seconds_since(start);
    std::printf("round trips, %3d connection(s): %8.0f per second (%ld in %.2f s, %ld failed)\n",
                connections, static_cast<double>(done.load()) / elapsed, done.load(), elapsed,
                failed.load());
    zandor::CtpUninitLibrary();
}

void search_times(netlab::Lab& lab, int devices_per_host, const std::vector<std::string>& hosts,
                  const char* label) {
    // Owns the responders until the function returns, so they stay up for all five searches.
    std::vector<std::unique_ptr<devsim::DiscoveryService>> responders;
    for (size_t h = 0; h < hosts.size(); ++h) {
        devsim::DeviceConfig config;
        config.serial = "BENCH" + std::to_string(h);
        config.discovery_devices = devices_per_host;
        // Lab values count from 1 and `h` from 0, so hosts[0] takes DEV1_IP. The caller must
        // therefore list hosts as dev1, dev2 and so on, or a responder would report another
        // namespace's address.
        config.discovery_ip = lab.value("DEV" + std::to_string(h + 1) + "_IP");
        auto r = std::make_unique<devsim::DiscoveryService>(config);
        std::string error;
        bool ok = false;
        // A socket belongs to the namespace it is opened in, so the start has to run inside the
        // host's.
        netlab::run_in_netns(lab.netns(hosts[h]), [&] { ok = r->start(&error); });
        if (!ok) {
            std::printf("responder: %s\n", error.c_str());
            return;
        }
        responders.push_back(std::move(r));
    }
    std::vector<double> ms;
    size_t found_count = 0;
    for (int run = 0; run < 5; ++run) {
        std::vector<devtext::DiscoveryRecord> found;
        const auto start = Clock::now();
        netlab::run_in_netns(lab.netns("client"),
                             [&] { zandor::CtpDiscoverDevices(&found, nullptr); });
        ms.push_back(seconds_since(start) * 1000);
        found_count = found.size();
    }
    // With five runs the sorted middle is ms[2], so one slow search moves the maximum but not the
    // median.
    std::sort(ms.begin(), ms.end());
    std::printf(
        "search, %-32s: %zu found, median %.0f ms (min %.0f, max %.0f; includes the "
        "300 ms quiet period)\n",
        label, found_count, ms[ms.size() / 2], ms.front(), ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    bool namespaces = false;
    for (int i = 1; i < argc; ++i) {
        // A trailing --seconds without a value falls through to the usage message. Text that isn't
        // a number reads as 0 and is clamped to 0.5.
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::clamp(std::atof(argv[++i]), 0.5, 60.0);
        } else if (!std::strcmp(argv[i], "--namespaces")) {
            namespaces = true;
        } else {
            std::fprintf(stderr, "usage: zandor_ctp_bench [--seconds N] [--namespaces]\n");
            return 2;
        }
    }
    devsim::DeviceConfig config;
    // Port 0 lets the system pick a free port, which is why device.port() is read after the start.
    config.ctp_port = 0;
    devsim::CtpService device(config);
    std::string error;
    if (!device.start(&error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    round_trips(device.port(), 1, seconds);
    round_trips(device.port(), 100, seconds);
    device.stop();

    // A host that can't run the lab counts as a skip with exit code 0; a lab that is available but
    // fails to come up gives 1.
    if (!netlab::Lab::available(&error)) {
        std::printf("search: skipped (%s)\n", error.c_str());
        return 0;
    }
    {
        // The block ends this lab's lifetime before the 50-device lab is brought up.
        netlab::LabOptions options;
        options.devices = 1;
        auto lab = netlab::Lab::up(options, &error);
        if (!lab) {
            std::printf("search: no lab (%s)\n", error.c_str());
            return 1;
        }
        search_times(*lab, 1, {"dev1"}, "1 device");
        search_times(*lab, 50, {"dev1"}, "50 devices behind one address");
    }
    if (namespaces) {
        netlab::LabOptions options;
        options.devices = 50;
        auto lab = netlab::Lab::up(options, &error);
        if (!lab) {
            std::printf("search: no lab (%s)\n", error.c_str());
            return 1;
        }
        std::vector<std::string> hosts;
        for (int i = 1; i <= 50; ++i)
            hosts.push_back("dev" + std::to_string(i));
        search_times(*lab, 1, hosts, "50 devices in 50 namespaces");
    }
    return 0;
}
