// The settings pages benchmark (offscreen platform), over a facade whose
// device calls take 5 ms:
//   - 50 rapid presses of the image page's Defaults: the most threads the
//     process had and the longest GUI-thread stall (a 10 ms timer), beside a
//     reference run that starts one worker per press (ratio of threads);
//   - 1000 reads of a channel's recording plans (1300-byte lists): resident
//     memory after 100 and after 1000 reads, beside a reference that keeps
//     every list it was given (growth ratio).
// Target: no stall above 50 ms, one defaults worker at a time, flat memory.
//
// Usage: devsettings_pages_bench   (build without sanitizers for meaningful memory
// figures, or run with ASAN_OPTIONS=quarantine_size_mb=0: the sanitizer's
// quarantine keeps freed blocks resident)
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/account/device_tables.h"
#include "corvane/devsettings/image_settings_page.h"
#include "corvane/devsettings/record_plan_page.h"
#include "corvane/devsettings/settings_context.h"
#include "corvane/live/facade_control.h"
#include "ombrel/ombrel.h"
#include "platform/ui/notify.h"
#include "tests/support/files.h"
#include "tests/support/gui_stall.h"

namespace {

namespace am = platform::automation;
namespace ds = corvane::devsettings;

constexpr int kPresses = 50;
constexpr int kReads = 1000;
constexpr auto kDeviceCall = std::chrono::milliseconds(5);

// A device that takes its time to answer.
class SlowFacade : public am::Dispatch {
public:
    std::span<const am::Member> members() const override { return {}; }
    am::Result invoke(am::DispId id, am::Kind, am::Args) override {
        if (id == ombrel::kGetSDRecordInf) {
            am::Bytes list(1300, 0);
            list[0] = 3;
            for (int i = 0; i < 3; ++i)
                list[4 + 48 * i + 16] = 7;
            return am::Variant(std::move(list));
        }
        std::this_thread::sleep_for(kDeviceCall);
        ++calls;
        return am::Variant(true);
    }
    std::atomic<int> calls{0};
};

int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return 0;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Samples the thread count every millisecond on a thread of its own.
class ThreadPeak {
public:
    ThreadPeak() : base_(ThreadCount()), sampler_([this] { Run(); }) {}
    ~ThreadPeak() {
        stop_ = true;
        sampler_.join();
    }
    // Threads above those at the start (the sampler not counted).
    int peak_above_base() const { return peak_.load() - base_ - 1; }

private:
    void Run() {
        while (!stop_) {
            peak_ = std::max(peak_.load(), ThreadCount());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int base_;
    std::atomic<int> peak_{0};
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    test_support::TempDir dir;
    ::setenv("CORVANE_DATA_DIR", dir.path().c_str(), 1);
    platform::ui::RecordingNotifier notices;
    platform::ui::ScopedNotifier scoped(notices);
    corvane::account::g_remoteInfos.set_count(1);
    corvane::account::g_remoteInfos.at(0)->SN = "BENCH0001";
    corvane::account::g_remoteInfos.at(0)->ChannelCount = 1;

    auto owned = std::make_unique<SlowFacade>();
    SlowFacade* fake = owned.get();
    corvane::live::FacadeControl facade(std::move(owned));
    QWidget host;
    auto context = std::make_unique<ds::SettingsContext>(&host, *ds::SettingsDeviceOf(0),
                                                         [&] { return &facade; });
    bool ok = true;

    // ---- 50 rapid Defaults presses ----
    {
        auto* page = new ds::ImageSettingsPage(*context, &host);
        test_support::GuiStallWatch stall;
        ThreadPeak peak;
        for (int i = 0; i < kPresses; ++i) {
            page->Defaults();
            QTest::qWait(1);
        }
        if (!QTest::qWaitFor([&] { return !page->defaults_running(); }, 30000)) ok = false;
        const int ours = peak.peak_above_base();
        const int runs_made = fake->calls.load() / 6;
        const int64_t stall_ms = stall.longest_stall_ms();

        // Reference: one worker per press, each making the same calls.
        fake->calls = 0;
        ThreadPeak reference_peak;
        std::vector<std::thread> reference;
        for (int i = 0; i < kPresses; ++i)
            reference.emplace_back([&] {
                auto s = facade.Lock();
                s.SetBright(50);
                s.SetContrast(50);
                s.SetSaturation(50);
                s.SetHue(50);
                s.HueAdd();
                s.SetSpeed(5);
            });
        for (std::thread& t : reference)
            t.join();
        const int reference_threads = reference_peak.peak_above_base();
        const bool reference_worked = fake->calls.load() == kPresses * 6;
        std::printf(
            "defaults x%d: worker threads at most %d (reference %d, ratio %.2f), "
            "defaults sent %d times, longest GUI stall %lld ms (target <= 50)\n",
            kPresses, ours, reference_threads,
            reference_threads > 0 ? static_cast<double>(ours) / reference_threads : 0.0, runs_made,
            static_cast<long long>(stall_ms));
        if (!reference_worked || ours > 2 || stall_ms > 50) ok = false;
    }

    // ---- 1000 plan reads ----
    {
        auto* page = new ds::RecordPlanPage(*context, &host);
        int done = 0;
        QObject::connect(page, &ds::RecordPlanPage::PlansRead, [&] { ++done; });
        long after_100 = 0;
        test_support::GuiStallWatch stall;
        for (int i = 0; i < kReads; ++i) {
            page->StartPlanRead();
            if (!QTest::qWaitFor([&] { return done == i + 1; }, 5000)) {
                ok = false;
                break;
            }
            if (i == 99) after_100 = ResidentKiB();
        }
        const long after_all = ResidentKiB();
        const int64_t stall_ms = stall.longest_stall_ms();
        // Reference: the lists kept, as when nobody frees them.
        std::vector<std::unique_ptr<uint8_t[]>> kept;
        const long reference_before = ResidentKiB();
        for (int i = 0; i < kReads; ++i) {
            kept.emplace_back(new uint8_t[1300]);
            std::fill(kept.back().get(), kept.back().get() + 1300, static_cast<uint8_t>(i));
        }
        const long reference_growth = ResidentKiB() - reference_before;
        std::printf(
            "plan reads x%d: resident %ld KiB after 100, %ld KiB after %d (growth %ld "
            "KiB; reference keeping the lists grows %ld KiB, ratio %.2f), longest GUI stall %lld "
            "ms\n",
            kReads, after_100, after_all, kReads, after_all - after_100, reference_growth,
            reference_growth > 0 ? static_cast<double>(after_all - after_100) / reference_growth
                                 : 0.0,
            static_cast<long long>(stall_ms));
        if (done != kReads || kept.size() != kReads || stall_ms > 50) ok = false;
    }
    context->Close();
    context.reset();
    std::printf("%s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
