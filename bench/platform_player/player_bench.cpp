// The media player's start, cold (the first playback of a process), as the
// GUI thread feels it:
//   - player: platform::media::Player plays a file until its first picture
//     is on screen; the media framework is loaded and driven on the media
//     thread;
//   - reference: what the player stood on before, Qt's QMediaPlayer with its
//     sound output and a QVideoWidget, made and started on the GUI thread,
//     until the video widget's sink has a picture; with the time each step
//     held the GUI thread (video widget, player, sound output, source, play).
// Each run is a process of its own (this program again, with --once), so
// every run pays the framework's loading, as a person's first playback
// does. Figures: the GUI thread's longest stall (a 10 ms timer) from the
// start to the first picture, and the time to the first picture; medians,
// and the ratio of the player's stall to the reference's. A reference run
// that showed no picture fails the benchmark.
//
// Usage: player_bench [--runs N]   (build without sanitizers for figures;
// offscreen unless QT_QPA_PLATFORM says otherwise)
#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QLabel>
#include <QMediaPlayer>
#include <QToolButton>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/player/player.h"
#include "tests/support/files.h"
#include "tests/support/gui_events.h"
#include "tests/support/gui_stall.h"
#include "tests/support/media_referees.h"
#include "tests/support/programs.h"

namespace {

constexpr int kLimitMs = 60000;

struct Run {
    bool pictured = false;
    double stall_ms = 0;
    double picture_ms = 0;
    std::string steps;  // the reference's steps on the GUI thread
};

double Ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// What any window of the program has already paid by its first playback
// (the style, the fonts of a label and a button), paid before the clock
// starts.
void WarmUp() {
    QWidget window;
    auto* label = new QLabel(QStringLiteral("0:00 / 0:00"), &window);
    auto* button = new QToolButton(&window);
    button->move(0, 30);
    window.show();
    test_support::PaintSeen seen(label);
    test_support::RunEventsUntil([&] { return seen.painted; }, kLimitMs);
}

Run RunPlayer(const QString& clip) {
    Run run;
    QElapsedTimer clock;
    test_support::GuiStallWatch watch;
    clock.start();
    platform::media::Player player;
    player.resize(640, 400);
    player.show();
    QObject::connect(&player, &platform::media::Player::pictureShown, [&] {
        if (!run.pictured) run.picture_ms = Ms(clock);
        run.pictured = true;
    });
    player.PlayLocalFile(clip);
    test_support::RunEventsUntil([&] { return run.pictured; }, kLimitMs);
    run.stall_ms = static_cast<double>(watch.longest_stall_ms());
    return run;
}

Run RunReference(const QString& clip) {
    Run run;
    QElapsedTimer clock;
    QElapsedTimer step;
    test_support::GuiStallWatch watch;
    clock.start();
    char steps[256];
    step.start();
    QVideoWidget video;
    video.resize(640, 360);
    video.show();
    const double widget_ms = Ms(step);
    step.restart();
    QMediaPlayer player;
    const double player_ms = Ms(step);
    step.restart();
    QAudioOutput audio;
    player.setAudioOutput(&audio);
    player.setVideoOutput(&video);
    const double audio_ms = Ms(step);
    QObject::connect(video.videoSink(), &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) {
        if (!f.isValid() || run.pictured) return;
        run.picture_ms = Ms(clock);
        run.pictured = true;
    });
    step.restart();
    player.setSource(QUrl::fromLocalFile(clip));
    const double source_ms = Ms(step);
    step.restart();
    player.play();
    const double play_ms = Ms(step);
    test_support::RunEventsUntil([&] { return run.pictured; }, kLimitMs);
    run.stall_ms = static_cast<double>(watch.longest_stall_ms());
    std::snprintf(steps, sizeof steps,
                  "video widget %.0f, player %.0f, sound output %.0f, source %.0f, play %.0f",
                  widget_ms, player_ms, audio_ms, source_ms, play_ms);
    run.steps = steps;
    return run;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One run in a process of this program's own.
bool RunOnce(const char* self, const char* mode, const std::string& clip, Run* out) {
    const auto result = test_support::run_program({self, "--once", mode, clip});
    if (result.status != 0) return false;
    int pictured = 0;
    char steps[256] = {};
    const int read = std::sscanf(result.output.c_str(), "%d %lf %lf %255[^\n]", &pictured,
                                 &out->stall_ms, &out->picture_ms, steps);
    out->pictured = read >= 3 && pictured == 1;
    out->steps = steps;
    return read >= 3;
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless told (QT_QPA_PLATFORM=xcb on an X server measures
    // the video widget's GPU path).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
        QApplication app(argc, argv);
        const QString clip = QString::fromLocal8Bit(argv[3]);
        WarmUp();
        const Run run = std::strcmp(argv[2], "player") == 0 ? RunPlayer(clip) : RunReference(clip);
        std::printf("%d %.1f %.1f %s\n", run.pictured ? 1 : 0, run.stall_ms, run.picture_ms,
                    run.steps.c_str());
        return 0;
    }
    int runs = 5;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);

    test_support::TempDir dir;
    const std::string clip = (dir / "clip.mp4").string();
    const std::string said = test_support::make_av_recording(clip, "1280x720", 10);
    if (!said.empty()) {
        std::printf("ffmpeg: %s\n", said.c_str());
        return 1;
    }
    std::vector<double> player_stall, player_picture, reference_stall, reference_picture;
    for (int i = 0; i < runs; ++i) {
        Run player, reference;
        if (!RunOnce(argv[0], "player", clip, &player) ||
            !RunOnce(argv[0], "reference", clip, &reference)) {
            std::printf("a run did not end\n");
            return 1;
        }
        if (!reference.pictured || !player.pictured) {
            std::printf("no picture: player %d, reference %d\n", player.pictured,
                        reference.pictured);
            return 1;
        }
        std::printf(
            "run %d: player stall %.0f ms, picture %.0f ms; reference stall %.0f ms,"
            " picture %.0f ms (GUI thread: %s)\n",
            i + 1, player.stall_ms, player.picture_ms, reference.stall_ms, reference.picture_ms,
            reference.steps.c_str());
        player_stall.push_back(player.stall_ms);
        player_picture.push_back(player.picture_ms);
        reference_stall.push_back(reference.stall_ms);
        reference_picture.push_back(reference.picture_ms);
    }
    const double stall = Median(player_stall);
    const double reference = Median(reference_stall);
    std::printf(
        "cold start, median of %d: GUI thread's longest stall %.0f ms (reference %.0f ms, ratio "
        "%.3f); first picture after %.0f ms (reference %.0f ms)\n",
        runs, stall, reference, reference > 0 ? stall / reference : 0.0, Median(player_picture),
        Median(reference_picture));
    return 0;
}
