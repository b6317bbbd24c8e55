// What the browser tests share: a folder of their own, the English texts, a
// notifier that keeps every message box, ffmpeg-made media files.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "corvane/app/program_state.h"
#include "corvane/lang/lang_table.h"
#include "platform/base/paths.h"
#include "platform/ui/notify.h"
#include "tests/support/files.h"
#include "tests/support/media_referees.h"

namespace recordings_test {

// Runs the event loop until `done` or the deadline.
inline bool WaitFor(const std::function<bool()>& done, int timeout_ms = 20000) {
    return QTest::qWaitFor(done, timeout_ms);
}

// A one-picture JPEG of one colour, by ffmpeg.
inline std::string MakeJpeg(const std::filesystem::path& path, const char* colour,
                            const char* size = "320x180") {
    std::filesystem::create_directories(path.parent_path());
    return test_support::ffmpeg_says({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi",
                                      "-i", std::string("color=c=") + colour + ":s=" + size,
                                      "-frames:v", "1", path.string()});
}

// A one-second H.264 MP4 of one colour, by ffmpeg.
inline std::string MakeMp4(const std::filesystem::path& path, const char* colour) {
    std::filesystem::create_directories(path.parent_path());
    return test_support::ffmpeg_says({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi",
                                      "-i", std::string("color=c=") + colour + ":s=160x90:d=1",
                                      "-c:v", "libx264", "-pix_fmt", "yuv420p", path.string()});
}

// The colour at the middle of an image, as "r,g,b" rounded to the nearest
// of 0, 128 and 255 (JPEG moves colours a little).
inline std::string ColourOf(const QImage& image) {
    if (image.isNull()) return "none";
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    auto near = [](int v) { return v < 64 ? 0 : v < 192 ? 128 : 255; };
    return std::to_string(near(c.red())) + "," + std::to_string(near(c.green())) + "," +
           std::to_string(near(c.blue()));
}

class BrowsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("CORVANE_DATA_DIR", (dir_.path() / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_.path() / "config").c_str(), 1);
        std::filesystem::create_directories(dir_.path() / "data");
        std::filesystem::create_directories(dir_.path() / "config");
        corvane::lang::SetLanguageFile(platform::paths::resource("Language\\SimpEnglish.lang"));
        corvane::app::g_cloudOnline = 1;
        previous_ = platform::ui::set_notifier(&notices_);
    }
    void TearDown() override { platform::ui::set_notifier(previous_); }

    std::filesystem::path Path(const std::string& name) const { return dir_.path() / name; }

    platform::ui::RecordingNotifier notices_;

private:
    test_support::TempDir dir_;
    platform::ui::Notifier* previous_ = nullptr;
};

}  // namespace recordings_test
