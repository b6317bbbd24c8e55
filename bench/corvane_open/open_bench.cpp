// The open benchmark: a devsim camera on a LAN in network namespaces, the
// main window with its real pages, the facade and the video control in the
// client's namespace (offscreen platform), after a local login.
//   - the road: a double click on the camera's tile to its first picture
//     presented in the wall;
//   - the reference: the facade's own Play (properties put, Play called, on
//     the live panel's worker) to its first picture, in the same run.
// Each run starts with the wall black and the camera tested (connected), as
// the device list's connection test leaves it. A picture counts as
// presented when the wall's grab is lit. Target: ratio <= 1.1.
//
// Usage: open_bench [--runs N]   (needs root for the namespaces)
// Build without sanitizers for meaningful figures.
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/devices/device_link.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devices/local_list_worker.h"
#include "corvane/live/live_panel.h"
#include "corvane/shell/main/main_window.h"
#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/lit_share.h"
#include "tests/support/thread_in_namespace.h"
#include "tools/netlab/lab.h"

namespace {

using corvane::shell::MainWindow;

constexpr const char* kSerial = "BENCH0000001";
constexpr double kRatioTarget = 1.1;
constexpr double kLitShare = 0.2;
constexpr int kPictureLimitMs = 20000;
constexpr int kProbeSide = 96;

std::string Bin(const std::string& name) {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The middle of the wall: a small grab keeps the look's own cost low.
double WallLit(corvane::live::LivePanel* live) {
    const QRect middle(live->width() / 2 - kProbeSide / 2, live->height() / 2 - kProbeSide / 2,
                       kProbeSide, kProbeSide);
    return test_support::lit_share(live->grab(middle).toImage());
}

// Milliseconds from `timer`'s start until the wall is lit; -1 past the limit.
double UntilLit(corvane::live::LivePanel* live, const QElapsedTimer& timer) {
    while (timer.elapsed() < kPictureLimitMs) {
        if (WallLit(live) > kLitShare) return static_cast<double>(timer.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return -1;
}

bool UntilTrue(const std::function<bool()>& done, int limit_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Releases the camera from the wall and tests it again, as the list's probe
// pass does, so every run starts black with the camera connected.
bool Reset(corvane::live::LivePanel* live, const corvane::live::FacadeTarget& target) {
    bool done = false;
    live->Post([&](corvane::live::FacadeControl::Session& s) {
        s.StopIndex(0);
        s.Target(target);
        s.TestPlay();
        done = true;
    });
    return UntilTrue([&] { return done && WallLit(live) < 0.01; }, kPictureLimitMs);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test_support::TempDir folder;
    setenv("CORVANE_DATA_DIR", (folder.path() / "data").c_str(), 1);
    setenv("CORVANE_CONFIG_DIR", (folder.path() / "config").c_str(), 1);
    std::filesystem::create_directories(folder.path() / "data");
    std::filesystem::create_directories(folder.path() / "config");
    QApplication app(argc, argv);

    std::string error;
    if (!netlab::Lab::available(&error)) {
        std::fprintf(stderr, "open_bench: no network namespaces: %s\n", error.c_str());
        return 1;
    }
    auto lab = netlab::Lab::up(netlab::LabOptions::lan(1), &error);
    if (!lab) {
        std::fprintf(stderr, "open_bench: %s\n", error.c_str());
        return 1;
    }
    corvane::config::ClientSettings settings = corvane::config::ClientSettings::defaults();
    settings.lan_broadcast = lab->value("LAN_BROADCAST");
    corvane::config::set_settings(settings);
    test_support::ClipOptions clip;
    clip.width = 640;
    clip.height = 360;
    clip.frames = 250;
    const std::string ip = lab->value("DEV1_IP");
    const std::string log = (folder.path() / "devsim.log").string();
    auto device =
        lab->spawn("dev1",
                   {Bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip", ip, "--p2p",
                    "--p2p-local", ip, "--serial", kSerial, "--password", settings.device_password,
                    "--p2p-clip", test_support::h264_clip(clip)},
                   log);
    if (!device || !UntilTrue(
                       [&] {
                           return std::filesystem::exists(log) &&
                                  test_support::read_text(log).find("p2p port") !=
                                      std::string::npos;
                       },
                       15000)) {
        std::fprintf(stderr, "open_bench: devsim did not start\n");
        return 1;
    }

    test_support::ThreadInNamespace client(lab->netns("client"));
    if (!client.entered()) {
        std::fprintf(stderr, "open_bench: cannot enter the client's namespace\n");
        return 1;
    }
    corvane::app::g_cloudMode = 0;
    corvane::app::g_cloudLogin = 0;
    corvane::app::g_cloudOnline = 0;
    corvane::devices::StartLocalListWorker("");
    corvane::devices::JoinLocalListWorker();

    std::vector<double> road_ms;
    std::vector<double> reference_ms;
    {
        MainWindow window(nullptr, QSize(1920, 1080));
        window.show();
        auto* list = qobject_cast<corvane::devices::DeviceListPanel*>(window.pages().device_list);
        auto* live = qobject_cast<corvane::live::LivePanel*>(window.pages().live_panel);
        if (!list || !live || !live->facade() ||
            !UntilTrue(
                [&] {
                    return list->loaded() && list->tests_idle() && list->model()->rowCount() == 1;
                },
                30000)) {
            std::fprintf(stderr, "open_bench: the camera was never listed\n");
            return 1;
        }
        list->SelectRow(0);
        const int32_t record = corvane::app::g_selectedDevice;
        const corvane::account::RemoteInfo* r = corvane::account::g_remoteInfos.at(record);
        if (!r || !corvane::devices::IsReachable(r->State)) {
            std::fprintf(stderr, "open_bench: the camera cannot be reached\n");
            return 1;
        }
        const corvane::live::FacadeTarget target = corvane::devices::TargetOf(*r);
        const std::string thumbnail = (folder.path() / "reference.jpg").string();
        const QPoint tile = list->list()->visualRect(list->model()->index(0)).center();
        auto road = [&] {
            QElapsedTimer timer;
            timer.start();
            // A person's double click: a click, then the second press.
            QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, tile);
            QTest::mouseDClick(list->list()->viewport(), Qt::LeftButton, {}, tile);
            road_ms.push_back(UntilLit(live, timer));
        };
        auto reference = [&] {
            QElapsedTimer timer;
            timer.start();
            live->Post([&](corvane::live::FacadeControl::Session& s) {
                s.Target(target);
                s.SetChannel(0);
                s.ShowIndex(-1);
                s.SetCapturePath1(thumbnail);
                s.Play();
            });
            reference_ms.push_back(UntilLit(live, timer));
        };
        // The two take turns at going first, so a drift of the machine's
        // load weighs on both alike.
        for (int i = 0; i < 2 * runs; ++i) {
            if (!Reset(live, target) || !UntilTrue([&] { return list->open_idle(); }, 10000)) {
                std::fprintf(stderr, "open_bench: the wall did not go black\n");
                return 1;
            }
            if (i % 4 == 0 || i % 4 == 3)
                road();
            else
                reference();
        }
        QSignalSpy finished(&window, &MainWindow::closeFinished);
        window.close();
        UntilTrue([&] { return !finished.isEmpty(); }, 10000);
    }

    const bool reference_worked =
        std::none_of(reference_ms.begin(), reference_ms.end(), [](double v) { return v < 0; });
    const bool road_worked =
        std::none_of(road_ms.begin(), road_ms.end(), [](double v) { return v < 0; });
    const double road = Median(road_ms);
    const double reference = Median(reference_ms);
    const double ratio = reference > 0 ? road / reference : 0.0;
    std::printf(
        "open: double click to first picture %.1f ms, facade Play to first picture %.1f ms"
        " (medians of %d); ratio %.2f (target <= %.1f)\n",
        road, reference, runs, ratio, kRatioTarget);
    for (size_t i = 0; i < road_ms.size(); ++i)
        std::printf("  run %zu: double click %.1f ms, Play %.1f ms\n", i + 1, road_ms[i],
                    reference_ms[i]);
    if (!reference_worked || !road_worked) {
        std::fprintf(stderr, "open_bench: a run never showed a picture\n");
        return 1;
    }
    return 0;
}
