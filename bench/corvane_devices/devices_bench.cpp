// The device list benchmark (offscreen platform):
//   - the probe pass over 10, 100 and 500 devices, a fifth of them
//     unreachable: each test is a UDP exchange on loopback, an unreachable
//     device's test runs into its time-out. Time from the list's start to
//     every device in its final state, and the most threads the process ran,
//     beside the same tests run with one thread per device (the reference);
//   - a list of 2000 devices (cloudsim's account on loopback): the time
//     from the list's start to its tiles painted, and the paint time of each
//     scroll step, beside a bare QListView over 2000 plain rows; the longest
//     GUI-thread stall meanwhile (a 10 ms timer). Target: none above 50 ms.
//
// Usage: devices_bench [--probe-timeout MS]
// Build without sanitizers for meaningful figures.
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "corvane/account/account_requests.h"
#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/devices/device_list_panel.h"
#include "platform/base/net.h"
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"
#include "tests/support/gui_stall.h"

namespace {

namespace dev = corvane::devices;
namespace net = platform::net;

// The limit is inclusive: a stall of exactly 50 ms passes. It is applied to the panel's load and
// scroll, not to the bare list view.
constexpr int64_t kStallTargetMs = 50;
constexpr int kBigList = 2000;
// An upper bound: Scroll stops sooner when the bar reaches its end.
constexpr int kScrollSteps = 120;

// Threads of this process now.
int ThreadsNow() {
    // Reads the kernel's own count, so threads started by Qt or other libraries are included.
    // Gives 0 when the line is not found.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return 0;
}

// Notes the most threads seen while it lives (looked at every millisecond).
class ThreadPeak {
public:
    ThreadPeak()
        : thread_([this] {
              while (!stop_) {
                  // A sample per millisecond: a thread that starts and ends between two looks is
                  // not seen.
                  peak_ = std::max(peak_.load(), ThreadsNow());
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~ThreadPeak() { Stop(); }
    // May be called more than once: the destructor calls it again after an explicit Stop, and the
    // joinable check makes the second call skip the join.
    int Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return peak_ - 1;  // less this watcher
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> peak_{0};
    // Declared last because the constructor starts the thread in its initializer list; the two
    // atomics it reads must already be initialized by then.
    std::thread thread_;
};

// A device on loopback that answers every datagram, and a port where no
// device answers.
class LoopbackDevices {
public:
    LoopbackDevices() {
        answering_ = net::udp_socket();
        silent_ = net::udp_socket();
        // Port 0 lets the system pick free ports, which are read back below for Test to aim at.
        net::bind_to(answering_, {net::kLoopback, 0});
        // The silent socket is bound but never read. Its datagrams are accepted and left
        // unanswered, so a test runs its full time-out instead of being cut short by a
        // port-unreachable error.
        net::bind_to(silent_, {net::kLoopback, 0});
        answering_port_ = net::local_endpoint(answering_)->port;
        silent_port_ = net::local_endpoint(silent_)->port;
        responder_ = std::thread([this] {
            char buffer[64];
            while (!stop_) {
                // The 50 ms limit on the wait lets the loop notice stop_ soon after the destructor
                // sets it, even when no datagram arrives.
                if (net::poll_readable(answering_.fd(), 50) <= 0) continue;
                net::Endpoint from;
                const ssize_t n = net::recv_from(answering_, buffer, sizeof buffer, &from);
                if (n > 0) net::send_to(answering_, buffer, static_cast<size_t>(n), from);
            }
        });
    }
    ~LoopbackDevices() {
        stop_ = true;
        // Join before the members are destroyed, since the responder still uses the answering
        // socket until it ends.
        responder_.join();
    }
    // The test of one device: 2 when it answered, 105 when it stayed silent
    // for `timeout_ms`.
    int32_t Test(bool reachable, uint32_t timeout_ms) const {
        // A socket per call gives each test its own port, so tests running at the same time on
        // many threads cannot take each other's replies.
        net::Socket s = net::udp_socket();
        const net::Endpoint to{net::kLoopback, reachable ? answering_port_ : silent_port_};
        if (net::send_to(s, "TEST", 4, to) != 4) return 105;
        if (net::poll_readable(s.fd(), timeout_ms) <= 0) return 105;
        char reply[8];
        net::Endpoint from;
        // The responder echoes what it got, so a good reply has the same 4 bytes in length. A
        // failed send above also counts as silence.
        return net::recv_from(s, reply, sizeof reply, &from) == 4 ? 2 : 105;
    }

private:
    net::Socket answering_;
    net::Socket silent_;
    uint16_t answering_port_ = 0;
    uint16_t silent_port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread responder_;
};

bool Unreachable(int device) {
    // Devices 4, 9, 14 and so on: 2 of 10, which agrees with the devices / 5 that main expects.
    return device % 5 == 4;
}

std::string Serial(int device) {
    // Device 42 becomes PB100042. PanelPass undoes this to find the index, so the two must change
    // together.
    return "PB" + std::to_string(100000 + device);
}

void WriteAccountList(const std::filesystem::path& file, int devices) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket>";
    for (int i = 0; i < devices; ++i) {
        // RemoteID counts from 1 while the name and serial count from 0. The values hold nothing
        // that XML would need escaped.
        xml += "<Remote RemoteID=\"" + std::to_string(i + 1) + "\" RemoteName=\"cam " +
               std::to_string(i) + "\" SN=\"" + Serial(i) +
               "\" ViewUser=\"admin\" ViewUserPwd=\"pw\" DevNum=\"1\"/>";
    }
    xml += "</SPPacket>";
    test_support::write_text(file, xml);
}

// Keeps the GUI thread's event loop turning while it waits, so queued results and timers can still
// reach the panel. The condition is tested before the time limit, so one that already holds
// succeeds at once.
bool WaitWithEvents(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct PassFigures {
    double ms = 0;
    int peak_threads = 0;
    int answered = 0;
    int unreachable = 0;

    // Counts a device's final state.
    void Count(int32_t state) {
        // Unreachable devices count as answered too: a good pass over 10 devices gives answered 10
        // and unreachable 2. A device in some other state leaves answered short, and main reports
        // the pass as wrong.
        if (state == 2 || state == 105) ++answered;
        if (state == 105) ++unreachable;
    }
};

// The device list's pass: the panel loads the list and tests every device.
PassFigures PanelPass(const std::filesystem::path& data, int devices, const LoopbackDevices& lan,
                      uint32_t timeout_ms) {
    WriteAccountList(data / "rduan.xsf", devices);
    corvane::account::g_remoteInfos.set_count(-1);
    dev::DeviceListPanelOptions options;
    options.tester = [&lan, timeout_ms](const dev::ProbeTarget& t) {
        // Skips the two letters and takes off the offset: PB100014 gives 14, which Unreachable
        // then marks as silent.
        const int device = std::atoi(t.target.url.c_str() + 2) - 100000;
        return lan.Test(!Unreachable(device), timeout_ms);
    };
    // Loading waits for the explicit call below, so building the panel stays outside the timed
    // span.
    options.load_at_start = false;
    PassFigures out;
    // Taken before the watcher and the panel exist, so the difference at the end covers the
    // threads the pass added. With 3 before and a highest count of 12, Stop returns 11 and the
    // figure is 8.
    const int before = ThreadsNow();
    ThreadPeak peak;
    QElapsedTimer timer;
    dev::DeviceListPanel panel(nullptr, std::move(options));
    timer.start();
    panel.LoadDeviceList();
    // Both conditions are needed: a loaded list may still have tests running.
    const bool done = WaitWithEvents([&] { return panel.loaded() && panel.tests_idle(); }, 120000);
    out.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    out.peak_threads = peak.Stop() - before;
    // After a time-out the counts stay 0, so main marks the pass as wrong.
    if (!done) return out;
    for (const corvane::account::RemoteInfo& r : corvane::account::g_remoteInfos.valid())
        out.Count(r.State);
    return out;
}

// The reference: the same tests, one thread per device, all at once.
PassFigures ThreadPerDevicePass(int devices, const LoopbackDevices& lan, uint32_t timeout_ms) {
    PassFigures out;
    // Sized up front so that each thread writes its own element and no lock is needed; the vector
    // must not grow while they run.
    std::vector<int32_t> states(static_cast<size_t>(devices), 0);
    const int before = ThreadsNow();
    ThreadPeak peak;
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < devices; ++i)
        threads.emplace_back(
            [&, i] { states[static_cast<size_t>(i)] = lan.Test(!Unreachable(i), timeout_ms); });
    // The clock stops after the last join, so the time covers starting the threads as well as
    // their tests.
    for (std::thread& t : threads)
        t.join();
    out.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    out.peak_threads = peak.Stop() - before;
    for (int32_t state : states)
        out.Count(state);
    return out;
}

// Paint time of each scroll step of `view` (one wheel notch), and the
// longest GUI-thread stall over all steps.
struct ScrollFigures {
    double mean_ms = 0;
    double max_ms = 0;
    int64_t stall_ms = 0;
    int steps = 0;
};

ScrollFigures Scroll(QListView* view) {
    ScrollFigures out;
    QScrollBar* bar = view->verticalScrollBar();
    // Goes to the top and lets pending events run first, so the first step is not charged for
    // earlier work.
    bar->setValue(0);
    QCoreApplication::processEvents();
    test_support::GuiStallWatch watch;
    double total = 0;
    for (int step = 0; step < kScrollSteps && bar->value() < bar->maximum(); ++step) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() + bar->singleStep() * QApplication::wheelScrollLines());
        // repaint paints before it returns, which puts the painting inside the timed span; update
        // would only queue it.
        view->viewport()->repaint();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        total += ms;
        out.max_ms = std::max(out.max_ms, ms);
        ++out.steps;
        // Runs after the step's time is taken: the stall watch needs the event loop to turn, but
        // that work is not paint time.
        QCoreApplication::processEvents();
    }
    // A view with nothing to scroll makes no steps, and the mean stays 0 instead of dividing by
    // zero.
    out.mean_ms = out.steps ? total / out.steps : 0;
    out.stall_ms = watch.longest_stall_ms();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t timeout_ms = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--probe-timeout") == 0 && i + 1 < argc)
            timeout_ms = static_cast<uint32_t>(std::atoi(argv[++i]));
    }
    // Has to be set before QApplication is built, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test_support::TempDir folder;
    const std::filesystem::path data = folder.path() / "data";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(folder.path() / "config");
    setenv("CORVANE_DATA_DIR", data.c_str(), 1);
    setenv("CORVANE_CONFIG_DIR", (folder.path() / "config").c_str(), 1);
    QApplication app(argc, argv);
    corvane::app::g_cloudLogin = 1;
    corvane::app::g_accountUser = "user1";
    bool ok = true;

    // The probe pass.
    LoopbackDevices lan;
    for (const int devices : {10, 100, 500}) {
        const PassFigures pass = PanelPass(data, devices, lan, timeout_ms);
        const PassFigures ref = ThreadPerDevicePass(devices, lan, timeout_ms);
        // Exact because each size in the list is a multiple of 5.
        const int unreachable = devices / 5;
        const bool ref_ok = ref.answered == devices && ref.unreachable == unreachable;
        const bool pass_ok = pass.answered == devices && pass.unreachable == unreachable;
        std::printf(
            "probe pass, %d devices (%d unreachable, %u ms time-out): list %.0f ms, "
            "peak %d threads; one thread per device %.0f ms, peak %d threads; "
            "ratio %.2f%s%s\n",
            devices, unreachable, timeout_ms, pass.ms, pass.peak_threads, ref.ms, ref.peak_threads,
            ref.ms > 0 ? pass.ms / ref.ms : 0.0, pass_ok ? "" : " [list states wrong]",
            ref_ok ? "" : " [reference wrong]");
        // A wrong count fails the run but lets the remaining sizes and the big list still print
        // their figures.
        ok = ok && ref_ok && pass_ok;
    }

    // 2000 devices from cloudsim's account.
    test_support::CloudsimOptions sim_options;
    // Asks for 1998 extra devices; the account's own two bring the list to the 2000 checked below.
    sim_options.model_json =
        "{\"extra_devices\": {\"user1\": " + std::to_string(kBigList - 2) + "}}";
    test_support::Cloudsim sim(sim_options);
    if (!sim.ok()) {
        std::printf("cloudsim: %s\n", sim.error().c_str());
        return 1;
    }
    // Removes the 500-device list left by the last probe pass, so it cannot be mistaken for the
    // account's list.
    std::filesystem::remove(data / "rduan.xsf");
    auto request =
        corvane::account::StartAccountRequest(corvane::account::AccountRequest::kPostRemoteInfoReq,
                                              {"user1", "Pass1234"}, sim.account_url());
    if (!request->wait_for(60000) || !request->result().stored()) {
        std::printf("the device list request failed\n");
        return 1;
    }
    corvane::account::g_remoteInfos.set_count(-1);
    dev::DeviceListPanelOptions options;
    // Answers at once, which keeps network waits out of the load time and stall figures.
    options.tester = [](const dev::ProbeTarget&) { return 2; };
    options.load_at_start = false;
    dev::DeviceListPanel panel(nullptr, std::move(options));
    panel.resize(290, 900);
    panel.show();
    // The panel's window is on screen before its clock starts, so the figure covers loading and
    // painting the list.
    if (!QTest::qWaitForWindowExposed(&panel)) return 1;
    QElapsedTimer timer;
    timer.start();
    test_support::GuiStallWatch load_watch;
    panel.LoadDeviceList();
    WaitWithEvents([&] { return panel.loaded(); }, 60000);
    panel.list()->viewport()->repaint();
    const double load_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // Read at this point because the watch lives on to the end of main and would otherwise take in
    // later work.
    const int64_t load_stall = load_watch.longest_stall_ms();
    const int listed = static_cast<int>(panel.ListedDevices().size());

    // The reference: the same names in a bare list view.
    QStringList names;
    for (int i = 0; i < corvane::account::g_remoteInfos.count(); ++i)
        names << QString::fromStdString(corvane::account::g_remoteInfos.at(i)->RemoteName);
    // This clock covers building the model and view, showing the window and the first paint.
    QElapsedTimer ref_timer;
    ref_timer.start();
    QStringListModel model(names);
    QListView bare;
    bare.setModel(&model);
    bare.resize(290, 900);
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare)) return 1;
    bare.viewport()->repaint();
    const double bare_ms = static_cast<double>(ref_timer.nsecsElapsed()) / 1e6;

    const ScrollFigures list_scroll = Scroll(panel.list());
    const ScrollFigures bare_scroll = Scroll(&bare);
    // Checks that both views held all 2000 rows and that the bare one really scrolled, since the
    // ratios mean nothing otherwise.
    const bool big_ok = listed == kBigList && model.rowCount() == kBigList && bare_scroll.steps > 0;
    std::printf(
        "%d devices: loaded and painted in %.0f ms (longest stall %lld ms); bare list "
        "view %.0f ms; ratio %.2f%s\n",
        listed, load_ms, static_cast<long long>(load_stall), bare_ms,
        bare_ms > 0 ? load_ms / bare_ms : 0.0, big_ok ? "" : " [count wrong]");
    std::printf(
        "scroll step paint: list %.2f ms mean, %.2f ms max over %d steps (stall %lld ms); "
        "bare list view %.2f ms mean, %.2f ms max; ratio %.2f (target: no stall above "
        "%lld ms)\n",
        list_scroll.mean_ms, list_scroll.max_ms, list_scroll.steps,
        static_cast<long long>(list_scroll.stall_ms), bare_scroll.mean_ms, bare_scroll.max_ms,
        bare_scroll.mean_ms > 0 ? list_scroll.mean_ms / bare_scroll.mean_ms : 0.0,
        static_cast<long long>(kStallTargetMs));
    ok = ok && big_ok && load_stall <= kStallTargetMs && list_scroll.stall_ms <= kStallTargetMs;
    return ok ? 0 : 1;
}
