// What the tests of the media player share: clips made by ffmpeg, waits
// that run the GUI thread's events without sleeping it, and the referee of
// "the player shows a picture" (its picture area as a person sees it).
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/player/player.h"
#include "tests/support/gui_events.h"
#include "tests/support/lit_share.h"
#include "tests/support/media_referees.h"

namespace player_test {

using platform::media::Player;
using platform::media::PlayerFailure;
using platform::media::PlayerState;

// Starting the media framework takes seconds in a sanitizer build on a busy
// machine: a deadline far beyond it, never a figure of speed.
constexpr int kPlayLimitMs = 60000;

inline bool RunUntil(const std::function<bool()>& done, int limit_ms = kPlayLimitMs) {
    return test_support::RunEventsUntil(done, limit_ms);
}

inline QWidget* PictureOf(const Player& player) {
    return player.findChild<QWidget*>(QStringLiteral("playerPicture"));
}

// The picture area as it is on screen.
inline QImage ShownPicture(const Player& player) {
    return PictureOf(player)->grab().toImage();
}

// Waits until the player plays with a picture on screen.
inline bool WaitForPlaying(const Player& player, int limit_ms = kPlayLimitMs) {
    return RunUntil(
        [&] { return player.state() == PlayerState::kPlaying && !player.picture().isNull(); },
        limit_ms);
}

// Waits until the player plays and its picture area shows a lit picture.
inline bool WaitForPicture(const Player& player, int limit_ms = kPlayLimitMs) {
    return WaitForPlaying(player, limit_ms) &&
           RunUntil([&] { return test_support::lit_share(ShownPicture(player)) > 0.2; }, limit_ms);
}

// An H.264 clip of `seconds` from the lavfi source `source` ("testsrc",
// "color=c=0xFD0000"), 320x240 at 25 pictures a second, with `more`
// arguments before the output; empty when ffmpeg made it.
inline std::string MakeClip(const std::filesystem::path& path, const std::string& source,
                            int seconds, const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {
        "ffmpeg",
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        source + (source.find('=') == std::string::npos ? "=" : ":") + "size=320x240:rate=25",
        "-t",
        std::to_string(seconds),
        "-c:v",
        "libx264"};
    argv.insert(argv.end(), more.begin(), more.end());
    if (std::find(more.begin(), more.end(), "-pix_fmt") == more.end()) {
        argv.push_back("-pix_fmt");
        argv.push_back("yuv420p");
    }
    argv.push_back(path.string());
    return test_support::ffmpeg_says(argv);
}

}  // namespace player_test
