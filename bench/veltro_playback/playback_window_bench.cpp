// The GUI thread's longest stall while the playback members open a "PLAY"
// stream from a host that holds its reply, and while they go with a
// connection to a host that never answers (offscreen platform, loopback).
// Beside each, the reference: the GUI thread running nothing but its events
// for as long, in the same run, which is what the machine itself costs.
// Target: no stall above 50 ms.
//
//   veltro_playback_window_bench [--runs N]   (default 10)
// Build without sanitizers for meaningful figures.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/gui_events.h"
#include "tests/support/gui_stall.h"
#include "tests/veltro_player/play_stub_server.h"
#include "tests/veltro_player/recordings.h"
#include "veltro/playback/playback_members.h"
#include "veltro/ui/player/file_player_ctl.h"
#include "veltro/ui/player/file_source_registry.h"

namespace {

using test_support::GuiStallWatch;
using test_support::RunEventsUntil;

constexpr int64_t kStallTargetMs = 50;
constexpr uint32_t kSlowHostMs = 1000;
constexpr int kLimitMs = 20000;

struct Stall {
    int64_t stall_ms = -1;  // -1: the run did not finish
    int64_t wait_ms = -1;
    int64_t took_ms = 0;
};

// Runs the events until the watch ticks once more, so a stall that ended
// last is counted.
bool TickOnce(const GuiStallWatch& watch) {
    const uint64_t ticks = watch.ticks();
    return RunEventsUntil([&] { return watch.ticks() > ticks; }, kLimitMs);
}

Stall Finish(const GuiStallWatch& watch, const QElapsedTimer& clock, bool done) {
    if (!done || !TickOnce(watch)) return {};
    return {watch.longest_stall_ms(), watch.longest_wait_ms(), clock.elapsed()};
}

Stall SlowHostOpen() {
    player_test::RecordingSpec spec;
    player_test::PlayStubServer server("-dwDuration 1000\r\n\r\n", player_test::StreamRecords(spec),
                                       kSlowHostMs);
    veltro::PlaybackMembers members;
    members.SetNotifier([](const QString&, const QString&, bool) {});
    QElapsedTimer clock;
    clock.start();
    GuiStallWatch watch;
    members.PlayServerFile("127.0.0.1", server.port(), "/sd/clip.v264");
    const bool playing = RunEventsUntil(
        [&] {
            return members.PlayerWindow() &&
                   members.PlayerWindow()->GetPlayState() == veltro::kPlaying;
        },
        kLimitMs);
    return Finish(watch, clock, playing);
}

Stall PendingConnectionGone() {
    player_test::PlayStubServer silent("", {});
    auto members = std::make_unique<veltro::PlaybackMembers>();
    members->SetNotifier([](const QString&, const QString&, bool) {});
    QElapsedTimer clock;
    clock.start();
    GuiStallWatch watch;
    members->PlayServerFile("127.0.0.1", silent.port(), "/sd/clip.v264");
    const bool asked = RunEventsUntil([&] { return !silent.request().empty(); }, kLimitMs);
    members.reset();
    return Finish(watch, clock, asked);
}

// The GUI thread with nothing to do but its events, for `span_ms`.
Stall Reference(int64_t span_ms) {
    QElapsedTimer clock;
    clock.start();
    GuiStallWatch watch;
    RunEventsUntil([&] { return clock.elapsed() >= span_ms; }, kLimitMs);
    // At least one tick per 100 ms of the span, or the reference did not run.
    const bool ticked = watch.ticks() * 100 >= static_cast<uint64_t>(span_ms);
    return Finish(watch, clock, ticked);
}

int64_t Longest(const std::vector<Stall>& runs, int64_t Stall::*field) {
    int64_t longest = 0;
    for (const Stall& run : runs)
        longest = std::max(longest, run.*field);
    return longest;
}

bool AllFinished(const std::vector<Stall>& runs) {
    return std::all_of(runs.begin(), runs.end(), [](const Stall& s) { return s.stall_ms >= 0; });
}

// Prints one row; true when every run finished within the target.
bool Report(const char* what, const std::vector<Stall>& runs, const std::vector<Stall>& reference) {
    const bool finished = AllFinished(runs) && AllFinished(reference);
    const int64_t stall = Longest(runs, &Stall::stall_ms);
    std::printf(
        "%s: longest GUI-thread stall %lld ms, of it waiting %lld ms (target <= %lld); "
        "reference (events only, as long) %lld ms%s\n",
        what, static_cast<long long>(stall), static_cast<long long>(Longest(runs, &Stall::wait_ms)),
        static_cast<long long>(kStallTargetMs),
        static_cast<long long>(Longest(reference, &Stall::stall_ms)),
        finished ? "" : " [a run did not finish]");
    return finished && stall <= kStallTargetMs;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    veltro::RegisterDefaultFileSources();

    std::vector<Stall> open, open_reference, gone, gone_reference;
    for (int i = 0; i < runs; ++i) {
        open.push_back(SlowHostOpen());
        open_reference.push_back(Reference(open.back().took_ms));
        gone.push_back(PendingConnectionGone());
        gone_reference.push_back(Reference(gone.back().took_ms));
    }
    std::printf("runs %d; the slow host holds its reply %u ms\n", runs, kSlowHostMs);
    bool ok = Report("open from a slow host", open, open_reference);
    ok = Report("members gone with a pending connection", gone, gone_reference) && ok;
    return ok ? 0 : 1;
}
