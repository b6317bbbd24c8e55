// Device settings benchmark (offscreen platform, real facade and video
// control, devsim in netlab namespaces):
//  - opening the container to the device information shown, on the LAN
//    road ("Local" + serial number: lookup and direct link) as the
//    reference, and on the road through the rendezvous server (serial
//    number alone, device behind NAT), as a ratio to the reference;
//  - the longest GUI-thread stall while the LAN page applies its record to
//    a device that answers each command 0, 200 or 2000 ms late (target:
//    none above 50 ms; the command itself runs on a worker).
//
// Usage: devsettings_bench [--repeat N]   (run as root; needs ip netns)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/device_info_page.h"
#include "corvane/devsettings/lan_page.h"
#include "corvane/devsettings/open_device_settings.h"
#include "corvane/devsettings/settings_state.h"
#include "corvane/live/live_panel.h"
#include "platform/ui/notify.h"
#include "tests/support/files.h"
#include "tests/support/gui_stall.h"
#include "tests/support/thread_in_namespace.h"
#include "tools/netlab/lab.h"

namespace {

namespace ds = corvane::devsettings;

// The same serial number goes to devsim on its command line, into the device record and into the
// text awaited in the rendezvous log, so all three must change together. The password is shared
// between devsim and the record in the same way.
constexpr const char* kSerial = "DSETBENCH001";
constexpr const char* kPassword = "bench-pw";
constexpr int kStepMs = 60000;

std::string Bin(const std::string& name) {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

// Runs the event loop by hand until the predicate holds, since the benchmark never calls exec().
// The predicate is tested before the clock, so a condition that already holds succeeds at once.
// The limit is checked only between event passes, so a handler that blocks can overrun it.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = kStepMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Outside a running event loop processEvents() leaves deleteLater() requests pending.
        // Without this line an object released that way would stay alive, and a wait for a
        // QPointer to become null would last until its limit.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The spawned process may not have created its log yet, so a missing file counts as "not yet". The
// whole file is read again on each pass, and the text may stand anywhere in it.
bool WaitForLog(const std::string& path, const std::string& text) {
    return WaitFor(
        [&] {
            return std::filesystem::exists(path) &&
                   test_support::read_text(path).find(text) != std::string::npos;
        },
        30000);
}

// Leaves exactly one record in the global table, at index 0. The record is reset before it is
// filled, so nothing set for an earlier road carries over. Call it before the dialog is opened.
void SetDevice(int32_t kind, const std::string& server) {
    auto& table = corvane::account::g_remoteInfos;
    table.set_count(1);
    corvane::account::RemoteInfo& r = *table.at(0);
    r = corvane::account::RemoteInfo();
    r.SN = kSerial;
    r.RemoteID = "1";
    r.ViewUser = "admin";
    r.ViewUserPwd = kPassword;
    r.Server = server;
    r.Kind = kind;
    r.State = 1;
    r.ChannelCount = 1;
}

// The lambda keeps only the pointer, which comes from the caller's LivePanel. That panel must
// therefore outlive the dialog, which is why both users close the dialog and wait for it to go
// before the panel leaves scope.
ds::DeviceSettingsOptions Options(corvane::live::FacadeControl* facade) {
    ds::DeviceSettingsOptions o;
    o.facade = [facade] { return facade; };
    return o;
}

// Milliseconds from opening to the device information shown; -1 on failure.
double OpenOnce(corvane::live::FacadeControl* facade) {
    QElapsedTimer t;
    // The clock starts before the dialog is built, so construction and connecting both count.
    t.start();
    QPointer<ds::DeviceSettingsDialog> d = ds::OpenDeviceSettings(nullptr, 0, Options(facade));
    if (!d) return -1;
    auto* info = static_cast<ds::DeviceInfoPage*>(d->page(ds::PageSlot::kDeviceInfo));
    // A dialog that vanishes also ends the wait. The test of d comes first because info is a page
    // of that dialog and must not be read once d is null.
    const bool shown =
        WaitFor([&] { return !d || !info->value(ds::kPlatformId)->text().isEmpty(); });
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    // Text in the field is not enough: only the platform name "devsim" counts as success, so a run
    // that shows anything else gives -1.
    const bool ok = shown && d && info->value(ds::kPlatformId)->text() == "devsim";
    if (d) d->done(0);
    // The time is already taken, so closing is not measured. Waiting here keeps one run's dialog
    // from overlapping the next.
    WaitFor([&] { return !d; });
    return ok ? ms : -1;
}

// Sorts its own copy. An even count gives the upper of the two middle values: 10, 20, 30, 40 has
// size 4, so index 2 yields 30.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

std::vector<double> OpenRepeatedly(const std::string& netns, int repeat) {
    std::vector<double> samples;
    // Declared before the panel, so the panel is created inside the namespace and destroyed before
    // this object. A thread started later from here inherits the namespace, as Linux threads do.
    test_support::ThreadInNamespace client(netns);
    if (!client.entered()) return samples;
    corvane::live::LivePanel panel(nullptr);
    if (!panel.facade()) {
        std::fprintf(stderr, "no facade: %s\n", panel.error().c_str());
        return samples;
    }
    for (int i = 0; i < repeat; ++i) {
        const double ms = OpenOnce(panel.facade());
        if (ms < 0) {
            std::fprintf(stderr, "opening %d failed\n", i);
            // One failed opening discards the samples already taken, so the caller sees an empty
            // list and never a median over fewer runs than asked for.
            return {};
        }
        samples.push_back(ms);
    }
    bool stopped = false;
    // The stop reports through a callback, so the event loop has to run until the flag is set,
    // while the panel and the flag are still in scope.
    panel.StopAllSessions([&] { stopped = true; });
    WaitFor([&] { return stopped; });
    return samples;
}

std::vector<double> LanRoad(int repeat) {
    std::string error;
    auto lab = netlab::Lab::up(netlab::LabOptions::lan(1), &error);
    if (!lab) {
        std::fprintf(stderr, "lab: %s\n", error.c_str());
        return {};
    }
    const std::string log = "/tmp/" + lab->prefix() + "_devsim.log";
    auto dev =
        lab->spawn("dev1",
                   {Bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip",
                    lab->value("DEV1_IP"), "--p2p", "--serial", kSerial, "--password", kPassword},
                   log);
    // The device must have announced its port before the clock of the first opening starts, or its
    // start-up would be measured too.
    if (!dev || !WaitForLog(log, "p2p port")) return {};
    SetDevice(corvane::account::kKindOnLan, "");
    auto samples = OpenRepeatedly(lab->netns("client"), repeat);
    std::filesystem::remove(log);
    return samples;
}

std::vector<double> RendezvousRoad(int repeat) {
    std::string error;
    auto lab = netlab::Lab::up(netlab::LabOptions::nat(), &error);
    if (!lab) {
        std::fprintf(stderr, "lab: %s\n", error.c_str());
        return {};
    }
    const std::string server = lab->value("SERVER_IP");
    const std::string server_log = "/tmp/" + lab->prefix() + "_rendezvous.log";
    const std::string dev_log = "/tmp/" + lab->prefix() + "_devsim.log";
    auto rv = lab->spawn("server",
                         {Bin("rendezvous"), "--probe", server, "--probe2",
                          lab->value("SERVER_IP2"), "--log", "--max-seconds", "600"},
                         server_log);
    // The server has to be up before the device is started, because the device registers with it.
    if (!rv || !WaitForLog(server_log, "probe ")) return {};
    auto dev = lab->spawn("dev1",
                          {Bin("devsim"), "--no-ctp", "--p2p", "--rendezvous", server + ":8126",
                           "--serial", kSerial, "--password", kPassword},
                          dev_log);
    // Registration is looked for in the server's log, not the device's: the device can be found by
    // serial number only once the server knows it.
    if (!dev || !WaitForLog(server_log, std::string("registered ") + kSerial)) return {};
    SetDevice(corvane::account::kKindAccountOnly, server);
    auto samples = OpenRepeatedly(lab->netns("client"), repeat);
    std::filesystem::remove(server_log);
    std::filesystem::remove(dev_log);
    return samples;
}

// The longest GUI stall (ms) while the LAN page applies to a device that
// answers `delay_ms` late; -1 on failure.
int64_t ApplyStall(int delay_ms) {
    std::string error;
    auto lab = netlab::Lab::up(netlab::LabOptions::lan(1), &error);
    if (!lab) return -1;
    const std::string log = "/tmp/" + lab->prefix() + "_devsim.log";
    auto dev = lab->spawn("dev1",
                          {Bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip",
                           lab->value("DEV1_IP"), "--p2p", "--serial", kSerial, "--password",
                           kPassword, "--p2p-answer-delay", std::to_string(delay_ms)},
                          log);
    if (!dev || !WaitForLog(log, "p2p port")) return -1;
    SetDevice(corvane::account::kKindOnLan, "");
    ds::g_netReadPending = 1;
    // Only a successful apply overwrites this, so a failure inside the dialog still passes through
    // the closing steps below and returns -1.
    int64_t stall = -1;
    {
        test_support::ThreadInNamespace client(lab->netns("client"));
        corvane::live::LivePanel panel(nullptr);
        if (!client.entered() || !panel.facade()) return -1;
        QPointer<ds::DeviceSettingsDialog> d =
            ds::OpenDeviceSettings(nullptr, 0, Options(panel.facade()));
        // The wait ends on a connection or on a vanished dialog, and the last test of d tells the
        // two apart.
        if (d && WaitFor([&] { return !d || d->connected(); }) && d) {
            d->OpenGroup(ds::MenuGroup::kNetwork);
            auto* lan = static_cast<ds::LanSettingsPage*>(d->page(ds::PageSlot::kLan));
            if (WaitFor([&] { return lan->fetched(); })) {
                // The spy exists before the click so that the answer cannot be missed. The watch
                // starts only after the page has fetched its record, which keeps stalls from
                // connecting and reading out of the figure.
                QSignalSpy applied(lan, &ds::LanSettingsPage::Applied);
                test_support::GuiStallWatch watch;
                lan->apply_button()->click();
                // The order matters: the signal's arguments are read only once one has arrived.
                // Result 0 means success, and at least one tick shows that the watch really ran.
                // With a 2000 ms delay, a command sent on the GUI thread would show up as a stall
                // of about 2000 ms.
                if (WaitFor([&] { return applied.count() == 1; }) &&
                    applied.at(0).at(0).toInt() == 0 && watch.ticks() > 0)
                    stall = watch.longest_stall_ms();
                else
                    std::fprintf(stderr, "apply: %lld answers, result %d\n",
                                 static_cast<long long>(applied.count()),
                                 applied.isEmpty() ? -99 : applied.at(0).at(0).toInt());
            } else {
                std::fprintf(stderr, "the LAN page read nothing\n");
            }
        } else {
            std::fprintf(stderr, "no settings connection\n");
        }
        if (d) d->done(0);
        WaitFor([&] { return !d; });
        bool stopped = false;
        panel.StopAllSessions([&] { stopped = true; });
        WaitFor([&] { return stopped; });
    }
    std::filesystem::remove(log);
    return stall;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform variable is set before this line because Qt chooses its platform plugin while
    // constructing the application. A value already in the environment is kept.
    QApplication app(argc, argv);
    int repeat = 5;
    // Arguments are read in pairs, so a flag without a value is ignored. "--repeat 0" and a value
    // that is not a number both become 1 run.
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
    test_support::TempDir dir;
    for (const char* folder : {"data", "config"})
        std::filesystem::create_directories(dir / folder);
    ::setenv("CORVANE_DATA_DIR", (dir / "data").c_str(), 1);
    ::setenv("CORVANE_CONFIG_DIR", (dir / "config").c_str(), 1);
    // Must be declared before the scoped object that refers to it, so that it is destroyed after
    // it.
    platform::ui::RecordingNotifier notices;
    platform::ui::ScopedNotifier scoped(notices);
    corvane::app::g_cloudLogin = 1;
    corvane::app::g_cloudOnline = 1;

    // The LAN road goes first because its median is the divisor of the ratio: without it the
    // program stops, whereas a failed rendezvous road is only counted and the apply runs still
    // follow.
    const std::vector<double> lan = LanRoad(repeat);
    if (lan.empty()) {
        std::fprintf(stderr, "the reference (LAN road) did not open the container\n");
        return 1;
    }
    std::printf("open to device information, LAN road:        median %8.1f ms (%zu runs)\n",
                Median(lan), lan.size());
    const std::vector<double> relay = RendezvousRoad(repeat);
    if (relay.empty()) {
        std::printf("open to device information, rendezvous road: failed\n");
    } else {
        // With medians of 400 ms on the LAN and 900 ms here, the ratio printed is 2.25.
        std::printf(
            "open to device information, rendezvous road: median %8.1f ms (%zu runs), "
            "ratio to LAN %.2f\n",
            Median(relay), relay.size(), Median(relay) / Median(lan));
    }
    int failures = relay.empty() ? 1 : 0;
    for (const int delay : {0, 200, 2000}) {
        const int64_t stall = ApplyStall(delay);
        // Only a failed measurement affects the exit code. A stall of 51 ms is marked in the
        // output, one of 50 ms is not, and neither counts as a failure.
        if (stall < 0) {
            std::printf("LAN apply, device %4d ms late: failed\n", delay);
            ++failures;
            continue;
        }
        std::printf("LAN apply, device %4d ms late: longest GUI stall %3lld ms%s\n", delay,
                    static_cast<long long>(stall), stall > 50 ? "  (above 50 ms)" : "");
    }
    corvane::account::g_remoteInfos.set_count(-1);
    return failures == 0 ? 0 : 1;
}
