// The cloud page to its first painted page of 20 thumbnails, with the netlab
// relay adding 100 and 300 ms of round trip between the client and the
// cloud file service, against curl making the same listing and the same
// 20 downloads in parallel in the same run.
//
// The parent builds a network lab, runs cloudsim in "dev1" and runs itself
// again in "client" once per round trip (--child). The child puts a relay
// in front of the service on its own loopback (the listing's download URLs
// name the relay too), then alternates: the client's browser from an empty
// download folder to the painted page, and curl. It prints both medians and
// their ratio, and fails when curl did not fetch the 20 pictures the client
// fetched, byte for byte.
#include <time.h>
#include <QApplication>
#include <QListWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/cloud/cloud_browser.h"
#include "corvane/cloud/cloud_files.h"
#include "corvane/cloud/cloud_paging.h"
#include "corvane/cloud/cloud_query.h"
#include "corvane/config/client_settings.h"
#include "corvane/lang/lang_table.h"
#include "platform/base/net.h"
#include "platform/base/paths.h"
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"
#include "tests/support/gui_stall.h"
#include "tests/support/programs.h"
#include "tests/support/wait.h"
#include "tools/netlab/lab.h"
#include "tools/netlab/relay.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string kToken = "QmVuY2g/dG9rZW4rMTIz/+xy=";
constexpr uint32_t kRoundTrips[] = {100, 300};
constexpr uint32_t kChildDeadlineMs = 600000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// CPU time the calling thread has used, in milliseconds.
double thread_cpu_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::vector<std::string> sorted_files(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void empty_folder(const fs::path& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
}

// --- the child, in the client's namespace ---

int child(int argc, char** argv) {
    // --child RTT DEV_IP CLOUD_PORT CA_FILE ROUNDS
    if (argc != 7) return 2;
    const uint32_t rtt = static_cast<uint32_t>(std::atoi(argv[2]));
    const auto dev_ip = platform::net::parse_ipv4(argv[3]);
    const auto port = static_cast<uint16_t>(std::atoi(argv[4]));
    const std::string ca_file = argv[5];
    const int rounds = std::max(1, std::atoi(argv[6]));
    if (!dev_ip) return 2;

    netlab::RelayConfig relay_config;
    relay_config.protocol = netlab::RelayProtocol::kTcp;
    relay_config.listen = {platform::net::kLoopback, port};
    relay_config.target = {*dev_ip, port};
    relay_config.up.delay_ms = rtt / 2;
    relay_config.down.delay_ms = rtt - rtt / 2;
    std::string error;
    auto relay = netlab::Relay::start(relay_config, &error);
    if (!relay) {
        std::printf("relay: %s\n", error.c_str());
        return 1;
    }
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    const std::string cloud_url = base + "/rest.php?";

    test_support::TempDir dir;
    ::setenv("CORVANE_DATA_DIR", (dir.path() / "data").c_str(), 1);
    ::setenv("CORVANE_CONFIG_DIR", (dir.path() / "config").c_str(), 1);
    corvane::config::ClientSettings s = corvane::config::ClientSettings::defaults();
    s.cloud_url = cloud_url;
    s.http.ca_file = ca_file;
    corvane::config::set_settings(s);
    corvane::lang::SetLanguageFile(platform::paths::resource("Language\\SimpEnglish.lang"));
    const fs::path downloads = corvane::cloud::DownloadFolder();
    const fs::path curl_dir = dir.path() / "curl";

    int argc_qt = 1;
    QApplication app(argc_qt, argv);
    std::vector<double> client_ms, curl_ms, gui_cpu_ms;
    int64_t longest_stall = 0;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        // The client: listing, thumbnails, decode, a painted page.
        empty_folder(downloads);
        {
            corvane::cloud::CloudBrowser browser(nullptr);
            browser.resize(1200, 800);
            browser.show();
            QApplication::processEvents();
            test_support::GuiStallWatch stalls;
            bool listed = false;
            QObject::connect(&browser, &corvane::cloud::CloudBrowser::ListingFinished,
                             [&] { listed = true; });
            const Clock::time_point t0 = Clock::now();
            const double cpu0 = thread_cpu_ms();
            browser.ShowDevice(kToken);
            const bool done = test_support::wait_until(
                [&] {
                    QApplication::processEvents(QEventLoop::AllEvents, 5);
                    return listed;
                },
                120000);
            browser.list()->viewport()->repaint();
            client_ms.push_back(ms_since(t0));
            // The GUI thread's own work (the waiting loop's looks included),
            // apart from the machine's other load.
            gui_cpu_ms.push_back(thread_cpu_ms() - cpu0);
            // The first round's first text pays for loading the fonts,
            // which a running client has long done.
            if (round > 0 || rounds == 1)
                longest_stall = std::max(longest_stall, stalls.longest_stall_ms());
            std::printf(
                "round %d: client %.0f ms, GUI thread CPU %.0f ms, longest GUI stall %lld ms\n",
                round, client_ms.back(), gui_cpu_ms.back(),
                static_cast<long long>(stalls.longest_stall_ms()));
            int loaded = 0;
            for (int row = 0; row < browser.ItemCount(); ++row)
                loaded += browser.EntryOfRow(row)->picture_loaded ? 1 : 0;
            if (!done || browser.ItemCount() != corvane::cloud::kVideosPerPage ||
                loaded != corvane::cloud::kVideosPerPage) {
                std::printf("client: listed %d, items %d, pictures %d (%s)\n", done,
                            browser.ItemCount(), loaded, browser.failure().c_str());
                ok = false;
            }
        }

        // The reference: curl lists, then fetches the same pictures in
        // parallel.
        empty_folder(curl_dir);
        const Clock::time_point t0 = Clock::now();
        const std::string list_url = corvane::cloud::ListFolderUrl(
            cloud_url, kToken, corvane::cloud::kAlarmFolder, corvane::cloud::NspTimestamp());
        const auto listing_run =
            test_support::run_program({"curl", "-sS", "--fail", "--cacert", ca_file, list_url});
        const auto listing = corvane::cloud::ParseListing(listing_run.output);
        std::vector<std::string> fetch = {"curl",
                                          "-sS",
                                          "--fail",
                                          "--cacert",
                                          ca_file,
                                          "--parallel",
                                          "--parallel-immediate",
                                          "--parallel-max",
                                          "20"};
        if (listing) {
            for (const auto& e : listing->entries) {
                if (!corvane::cloud::IsPictureName(e.name)) continue;
                fetch.insert(fetch.end(), {"-o", (curl_dir / e.name).string(), e.url});
            }
        }
        const auto fetch_run = test_support::run_program(fetch);
        curl_ms.push_back(ms_since(t0));
        // The reference did the same work: the same 20 files, byte for byte.
        const auto ours = sorted_files(downloads);
        const auto theirs = sorted_files(curl_dir);
        bool same = listing_run.status == 0 && fetch_run.status == 0 && ours == theirs &&
                    theirs.size() == static_cast<size_t>(corvane::cloud::kVideosPerPage);
        for (size_t i = 0; same && i < ours.size(); ++i) {
            same = test_support::read_file(downloads / ours[i]) ==
                       test_support::read_file(curl_dir / theirs[i]) &&
                   fs::file_size(curl_dir / theirs[i]) > 0;
        }
        if (!same) {
            std::printf("reference: curl status %d/%d, %zu files against %zu\n", listing_run.status,
                        fetch_run.status, theirs.size(), ours.size());
            ok = false;
        }
    }
    const auto counters = relay->counters();
    if (counters.sessions == 0) ok = false;
    const double client = median(client_ms);
    const double reference = median(curl_ms);
    std::printf(
        "rtt %u ms: client %.0f ms to the painted page of 20, curl %.0f ms, ratio %.2f; "
        "longest GUI stall %lld ms; relay connections %llu\n",
        rtt, client, reference, reference > 0 ? client / reference : 0.0,
        static_cast<long long>(longest_stall), static_cast<unsigned long long>(counters.sessions));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return child(argc, argv);
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string error;
    auto lab = netlab::Lab::up(netlab::LabOptions::lan(1), &error);
    if (!lab) {
        std::fprintf(stderr, "network lab: %s\n", error.c_str());
        return 1;
    }
    const std::string dev_ip = lab->value("DEV1_IP");
    test_support::CloudsimOptions options;
    options.netns = lab->netns("dev1");
    options.host = dev_ip;
    options.real_media = true;
    options.model_json = R"({"cloud_files": {")" + kToken + R"(": {"/ch_0/alarm/": 20}}})";
    test_support::Cloudsim sim(options);
    if (!sim.ok()) {
        std::fprintf(stderr, "cloudsim: %s\n", sim.error().c_str());
        return 1;
    }
    const std::string cloud = sim.cloud_url();  // https://IP:PORT/rest.php?
    const size_t colon = cloud.rfind(':');
    const std::string port = std::to_string(std::atoi(cloud.c_str() + colon + 1));
    // The downloads go through the child's relay as well.
    if (!sim.set_model_json(R"({"cloud_file_base_url": "https://127.0.0.1:)" + port + "\"}")) {
        std::fprintf(stderr, "cloudsim: model not taken\n");
        return 1;
    }
    int status = 0;
    test_support::TempDir dir;
    for (const uint32_t rtt : kRoundTrips) {
        const std::string out = (dir.path() / ("child-" + std::to_string(rtt) + ".txt")).string();
        char self[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return 1;
        auto child_process =
            netlab::Process::spawn({self, "--child", std::to_string(rtt), dev_ip, port,
                                    sim.ca_file(), std::to_string(rounds)},
                                   netlab::SpawnOptions{lab->netns("client"), out}, &error);
        if (!child_process) {
            std::fprintf(stderr, "child: %s\n", error.c_str());
            return 1;
        }
        const auto code = child_process->wait_exit(kChildDeadlineMs);
        std::fputs(test_support::read_text(out).c_str(), stdout);
        if (!code || *code != 0) status = 1;
    }
    return status;
}
