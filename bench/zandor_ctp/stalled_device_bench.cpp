// zandor_ctp_stall_bench: command round trips of ten devices, alone and while
// an eleventh device has stopped reading its socket in the middle of a
// request. The second rate over the first is the figure: a device that stops
// reading should delay only its own caller. Every loop is bounded in time;
// traffic stays on loopback.
//
//   --seconds N     length of each run (default 3)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/devsim/ctp_service.h"
#include "zandor/zandor_ctp.h"
#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_library.h"

namespace {

using Clock = std::chrono::steady_clock;

// The stalled device comes on top of these ten, and its connection is kept out of `conns`, so its
// command isn't counted in either rate.
constexpr int kDevices = 10;
// More than the socket buffers of a connection hold.
constexpr size_t kStuckRequestBytes = 16 * 1024 * 1024;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Round trips per second of every connection running commands at once.
double round_trips(const std::vector<CtpConnection*>& conns, double seconds, long* failed_out) {
    // Shared by all threads of one call and new for the next, so the two runs can't mix their
    // counts.
    std::atomic<long> done{0}, failed{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (CtpConnection* conn : conns) {
        threads.emplace_back([&, conn] {
            char status[16];
            CtpKeyTable keys[] = {{"status", kCtpKeyChars, status, sizeof status, nullptr}};
            while (seconds_since(start) < seconds) {
                if (CTPQueryCmd(conn, "echo", "-list\r\n\r\n", keys, 1) == 0) {
                    ++done;
                } else {
                    ++failed;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    *failed_out = failed.load();
    // The clock is read after the joins, so commands that overran the deadline add both their
    // count and their time.
    return static_cast<double>(done.load()) / seconds_since(start);
}

bool start_device(devsim::CtpService& device) {
    std::string error;
    if (device.start(&error)) return true;
    std::fprintf(stderr, "devsim: %s\n", error.c_str());
    return false;
}

}  // namespace

// The order matters: start and connect everything, measure the ten alone, block the eleventh,
// measure again, then release the blocked sender before shutting down.
int main(int argc, char** argv) {
    double seconds = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::clamp(std::atof(argv[++i]), 0.5, 60.0);
        } else {
            std::fprintf(stderr, "usage: zandor_ctp_stall_bench [--seconds N]\n");
            return 2;
        }
    }
    devsim::DeviceConfig config;
    config.ctp_port = 0;
    config.bind_address = "127.0.0.1";
    std::vector<std::unique_ptr<devsim::CtpService>> devices;
    for (int i = 0; i < kDevices; ++i) {
        devices.push_back(std::make_unique<devsim::CtpService>(config));
        if (!start_device(*devices.back())) return 1;
    }
    // The fault is set on a copy, so the ten devices started from `config` keep reading.
    devsim::DeviceConfig stalled_config = config;
    stalled_config.faults = devsim::kFaultStopReading;
    devsim::CtpService stalled_device(stalled_config);
    if (!start_device(stalled_device)) return 1;

    zandor::CtpManagerOptions options;
    options.keepalive_seconds = 1 << 30;
    zandor::CtpInitLibrary(options);
    std::vector<CtpConnection*> conns;
    for (const auto& device : devices) {
        conns.push_back(CTPCreateConn());
        if (CTPConnect(conns.back(), "127.0.0.1", device->port(), "admin", "admin", 0) != 0) {
            std::fprintf(stderr, "connect failed\n");
            return 1;
        }
    }
    // The fault must leave connecting and login working, since a failure here ends the bench
    // before anything is measured.
    CtpConnection* stalled = CTPCreateConn();
    if (CTPConnect(stalled, "127.0.0.1", stalled_device.port(), "admin", "admin", 0) != 0) {
        std::fprintf(stderr, "connect to the stalled device failed\n");
        return 1;
    }

    long failed_alone = 0;
    // The stalled device is already connected but idle in this run, so the stuck request is what
    // sets the second run apart.
    const double alone = round_trips(conns, seconds, &failed_alone);

    // The stuck request outlives the run; the device's end resets it.
    zandor::CCtpConn::from_handle(stalled)->set_timeout_ms(static_cast<int32_t>(seconds * 1000) +
                                                           60000);
    // The command takes a C string, so the filler must hold no zero byte or the request would end
    // early. The string outlives the sending thread, which is joined below. The timeout set above
    // is 63000 ms for a 3 s run.
    const std::string huge(kStuckRequestBytes, 'x');
    // Starts at -1, the value `still_stuck` tests for after the second run; the sending thread
    // overwrites it when the command returns.
    std::atomic<int32_t> stuck_result{-1};
    std::thread stuck([&] {
        stuck_result = CTPCommandWithCallback(stalled, "upload", huge.c_str(), nullptr, nullptr);
    });
    const auto wait_start = Clock::now();
    // Unread bytes show that the request has reached the device and is being left there, so the
    // second run doesn't begin before the stall. The wait polls every 5 ms and gives up after 10
    // s.
    while (stalled_device.counters().unread_bytes.load() == 0 && seconds_since(wait_start) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    long failed_stalled = 0;
    const double with_stall = round_trips(conns, seconds, &failed_stalled);
    // Read before the device is stopped, because the stop ends the send and changes the result.
    const bool still_stuck = stuck_result.load() == -1;
    // Must come before the join, which would otherwise wait for the send to time out, about a
    // minute after the run.
    stalled_device.stop();
    stuck.join();

    std::printf("round trips, %d devices alone:                 %8.0f per second (%ld failed)\n",
                kDevices, alone, failed_alone);
    std::printf("round trips, %d devices, an 11th stuck sending: %8.0f per second (%ld failed)\n",
                kDevices, with_stall, failed_stalled);
    // For example, 9000 per second with the stuck device against 10000 alone prints 0.90. A first
    // run without a single success prints 0.00 instead of dividing by zero.
    std::printf(
        "ratio with / without the stuck device: %.2f (the stuck send %s the run; it "
        "ended with %d)\n",
        alone > 0 ? with_stall / alone : 0.0, still_stuck ? "outlasted" : "did not outlast",
        stuck_result.load());
    // The client side closes while its ten devices are still up.
    zandor::CtpUninitLibrary();
    for (auto& device : devices)
        device->stop();
    return 0;
}
