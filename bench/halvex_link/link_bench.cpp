// Link set-up times in network namespaces, with the protocol's own timings:
//   - LAN lookup + LAN request + simultaneous open (lan topology);
//   - hole punching and simultaneous open between two port-preserving NATs
//     through the rendezvous server (nat topology), one link at a time;
//   - 36 links set up at once, one per simulated device, by each road.
// The client runs in-process (threads inside the client's namespace), the
// rendezvous server and devsim as programs beside this one.
//
//   halvex_link_bench [--repeat N] [--devices N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "halvex/kvp2p.h"
#include "halvex/link/link_settings.h"
#include "tools/netlab/lab.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSerial = "BENCHDEV0001";
constexpr const char* kPassword = "bench-pw";

// Resolves the running binary through /proc/self/exe, so devsim and rendezvous are found beside it
// whatever the working directory is.
std::string bin_dir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// A file that cannot be opened gives an empty string rather than an error, so wait_for_text can
// start polling a log before the spawned program has created it.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the whole file again every 20 ms and looks for the text anywhere in it. Returns false once
// the time limit has passed without a match.
bool wait_for_text(const std::string& path, const std::string& text, int seconds = 30) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (read_file(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Index 0 is the bare serial, index 35 gives "BENCHDEV0001-35". The form has to match what devsim
// registers under --devices, since nat_bench waits for the last of these names and then connects
// to them.
std::string serial(int index) {
    return index == 0 ? kSerial : std::string(kSerial) + "-" + std::to_string(index);
}

struct Sample {
    // Stays non-zero until a connect has stored its result, so a sample that was never filled
    // counts as failed in report.
    int result = -1;
    double ms = 0;
};

// Only the connect call lies between the two clock readings. The handle goes back through out, and
// the caller destroys it after the time has been taken.
Sample connect_once(const std::string& server, const std::string& id, int type,
                    P2pConnection** out) {
    const auto start = Clock::now();
    Sample s;
    s.result = KVP2pConnCreate(server.c_str(), id.c_str(), "admin", kPassword, out, type);
    s.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return s;
}

// Failed attempts are counted, but their times are left out, so the figures describe successful
// links only. With no success the row prints zeros.
void report(const char* what, std::vector<Sample> samples) {
    std::vector<double> ok;
    int failed = 0;
    for (const auto& s : samples) {
        if (s.result == 0) {
            ok.push_back(s.ms);
        } else {
            ++failed;
        }
    }
    std::sort(ok.begin(), ok.end());
    // Picks by rank without interpolation: of 10 sorted times, 0.5 takes index 5 and 0.9 takes
    // index 9, which is also the largest. The clamp keeps a quantile of 1 inside the vector.
    auto at = [&](double q) {
        return ok.empty() ? 0.0 : ok[std::min(ok.size() - 1, static_cast<size_t>(q * ok.size()))];
    };
    std::printf("%-34s links %3zu failed %2d  min %8.1f  median %8.1f  p90 %8.1f  max %8.1f ms\n",
                what, ok.size(), failed, at(0), at(0.5), at(0.9), ok.empty() ? 0.0 : ok.back());
}

// Null means the namespaces did not come up. The reason is already printed, so callers just
// return.
std::unique_ptr<netlab::Lab> make_lab(const netlab::LabOptions& options) {
    std::string error;
    auto lab = netlab::Lab::up(options, &error);
    if (!lab) std::fprintf(stderr, "lab: %s\n", error.c_str());
    return lab;
}

// Runs fn inside the client's network namespace, so the links it makes start from the simulated
// client and not from the host's own network.
void run_client(const netlab::Lab& lab, const std::function<void()>& fn) {
    std::string error;
    if (!netlab::run_in_netns(lab.netns("client"), fn, &error)) {
        std::fprintf(stderr, "netns: %s\n", error.c_str());
    }
}

void lan_bench(int repeat) {
    auto lab = make_lab(netlab::LabOptions::lan(1));
    if (!lab) return;
    const std::string log = "/tmp/" + lab->prefix() + "_devsim.log";
    auto dev =
        lab->spawn("dev1",
                   {bin_dir() + "/devsim", "--no-ctp", "--discovery", "--discovery-ip",
                    lab->value("DEV1_IP"), "--p2p", "--serial", kSerial, "--password", kPassword},
                   log);
    // The port line in the log shows that devsim has got its link port, so its start-up does not
    // fall into the first sample.
    if (!dev || !wait_for_text(log, "p2p port")) return;
    halvex::link::LinkSettings settings;
    // Set before the first link, so that port mapping takes no part in the measured times.
    settings.upnp = false;
    halvex::link::set_link_settings(settings);
    std::vector<Sample> samples;
    run_client(*lab, [&] {
        for (int i = 0; i < repeat; ++i) {
            P2pConnection* conn = nullptr;
            samples.push_back(connect_once("", serial(0), KVP2P_LINK_TYPE_LAN, &conn));
            // Each link is taken down before the next attempt, and outside the timed call, so no
            // two are up at once here.
            if (conn) KVP2pConnDestroy(conn);
        }
    });
    report("LAN (lookup + request + TCP)", samples);
    std::filesystem::remove(log);
}

void nat_bench(int repeat, int devices) {
    auto lab = make_lab(netlab::LabOptions::nat());
    if (!lab) return;
    const std::string server = lab->value("SERVER_IP");
    const std::string server_log = "/tmp/" + lab->prefix() + "_rendezvous.log";
    const std::string dev_log = "/tmp/" + lab->prefix() + "_devsim.log";
    auto rv = lab->spawn("server",
                         {bin_dir() + "/rendezvous", "--probe", server, "--probe2",
                          lab->value("SERVER_IP2"), "--log", "--max-seconds", "600"},
                         server_log);
    // The rendezvous server has to be running before devsim starts, because devsim registers with
    // it.
    if (!rv || !wait_for_text(server_log, "probe ")) return;
    auto dev = lab->spawn(
        "dev1",
        {bin_dir() + "/devsim", "--no-ctp", "--p2p", "--rendezvous", server + ":8126", "--serial",
         kSerial, "--password", kPassword, "--devices", std::to_string(devices)},
        dev_log);
    // Waits for the highest serial, "BENCHDEV0001-35" with 36 devices, as the sign that the set is
    // registered. Connecting sooner would measure devsim's start-up too.
    if (!dev || !wait_for_text(server_log, "registered " + serial(devices - 1))) {
        std::fprintf(stderr, "devices did not register\n");
        return;
    }
    halvex::link::LinkSettings settings;
    settings.upnp = false;
    halvex::link::set_link_settings(settings);
    run_client(*lab, [&] {
        KVP2pClientInit(server.c_str(), nullptr);
        for (const auto& [name, type] : {std::pair{"hole punching (reliable UDP)", 10},
                                         std::pair{"simultaneous open (TCP)", 11}}) {
            std::vector<Sample> samples;
            for (int i = 0; i < repeat; ++i) {
                P2pConnection* conn = nullptr;
                samples.push_back(connect_once(server, serial(0), type, &conn));
                if (conn) KVP2pConnDestroy(conn);
            }
            report(name, samples);
        }
        for (const auto& [name, type] : {std::pair{"parallel, hole punching", 10},
                                         std::pair{"parallel, simultaneous open", 11}}) {
            // Both vectors get their full size before a thread starts, and each thread writes only
            // its own index. That is why no lock is needed, and why the addresses passed to
            // connect_once stay valid.
            std::vector<Sample> samples(static_cast<size_t>(devices));
            std::vector<P2pConnection*> conns(static_cast<size_t>(devices), nullptr);
            std::vector<std::thread> threads;
            const auto start = Clock::now();
            for (int i = 0; i < devices; ++i) {
                // The index is captured by value because the loop goes on changing it while the
                // threads run.
                threads.emplace_back([&, i] {
                    samples[static_cast<size_t>(i)] =
                        connect_once(server, serial(i), type, &conns[static_cast<size_t>(i)]);
                });
            }
            for (auto& t : threads)
                t.join();
            // Runs from before the first thread is created to the last join, so it covers thread
            // creation and the slowest link.
            const double wall =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            char label[64];
            std::snprintf(label, sizeof label, "%s x%d", name, devices);
            report(label, samples);
            std::printf("%-34s all up after %.1f ms\n", "", wall);
            // Destroyed only after every thread has joined, so links that came up early stay up
            // while the others are still being set up.
            for (P2pConnection* c : conns) {
                if (c) KVP2pConnDestroy(c);
            }
        }
        // Comes after the last connection of this client is destroyed, and inside the same
        // namespace as the init.
        KVP2pClientDeinit();
    });
    std::filesystem::remove(server_log);
    std::filesystem::remove(dev_log);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 10;
    int devices = 36;
    // Options are read as name and value pairs: a last name without a value is ignored, and so is
    // an unknown pair. Text that is not a number reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
        if (a == "--devices") devices = std::max(1, std::atoi(argv[i + 1]));
    }
    std::string why;
    if (!netlab::Lab::available(&why)) {
        // A machine that cannot host the namespaces is a skip with exit status 0, not a failure.
        std::printf("halvex_link_bench: skipped (%s)\n", why.c_str());
        return 0;
    }
    std::printf("link set-up, protocol timings, %d links per road, %d devices at once\n", repeat,
                devices);
    lan_bench(repeat);
    nat_bench(repeat, devices);
    return 0;
}
