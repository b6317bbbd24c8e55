// ctlsh end to end: the demonstration script drives the facade against a
// devsim device on a LAN in network namespaces. It connects the device, shows
// its video in pane 0, records 5 s and takes a snapshot meanwhile, reads the time settings
// into KVTimeInfo.xin and releases the pane; the referees judge what it left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/media_referees.h"
#include "tests/support/network_lab.h"
#include "tests/support/programs.h"

namespace {

namespace fs = std::filesystem;

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// The one file in `dir` whose name ends in `suffix`, `other` aside; empty
// when there is not exactly one.
fs::path only_file(const fs::path& dir, const std::string& suffix, const std::string& other = {}) {
    fs::path found;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != other && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found = entry.path();
            ++count;
        }
    }
    return count == 1 ? found : fs::path();
}

TEST(CtlshDevsim, TheFacadeShowsSnapshotsRecordsAndReadsSettingsOfALanDevice) {
    REQUIRE_NETWORK_LAB();
    test_support::TempDir dir;
    const fs::path bin = env_or("CORVANE_BIN_DIR", ".");
    const fs::path source = env_or("CORVANE_SOURCE_DIR", ".");
    const fs::path kept = dir / "kept";
    const test_support::ProgramResult run = test_support::run_program(
        {(source / "tools/ctlsh/demo-facade").string(), bin.parent_path().string(), kept.string()});
    ASSERT_EQ(run.status, 0) << run.output << test_support::program_log("demo-facade");

    // One answer per line of the script, in order: Play gives a device
    // handle that is neither 0 nor an error code, the exchange file's name
    // comes back, and no call failed.
    const std::string out = test_support::read_text(kept / "ctlsh.out");
    EXPECT_EQ(out.find("! "), std::string::npos) << out;
    EXPECT_NE(out.find("= \".\\\\KVTimeInfo.xin\""), std::string::npos) << out;

    const fs::path mp4 = only_file(kept, ".mp4");
    ASSERT_FALSE(mp4.empty()) << "one recording";
    // A recording may have a picture of its start beside it, named as it is.
    const std::string cover = mp4.stem().string() + ".jpg";
    const fs::path jpg = only_file(kept, ".jpg", cover);
    ASSERT_FALSE(jpg.empty()) << "one snapshot";
    EXPECT_EQ(test_support::stream_field(jpg.string(), "v:0", "codec_name"), "mjpeg");
    EXPECT_EQ(test_support::stream_field(jpg.string(), "v:0", "width"), "640");

    const std::string read = test_support::stream_field(mp4.string(), "v:0", "nb_read_frames");
    const std::string listed = test_support::stream_field(mp4.string(), "v:0", "nb_frames");
    EXPECT_EQ(read, listed) << "every frame of the recording decodes";
    EXPECT_GE(std::atoi(read.c_str()), 75) << "about 5 s at 25 frames a second";
    EXPECT_EQ(test_support::stream_field(mp4.string(), "v:0", "height"), "360");
    EXPECT_EQ(
        test_support::ffmpeg_says({"ffmpeg", "-v", "error", "-i", mp4.string(), "-f", "null", "-"}),
        "");

    const std::string time_info = test_support::read_text(kept / "KVTimeInfo.xin");
    EXPECT_NE(time_info.find("[nowTime]"), std::string::npos) << time_info;
    EXPECT_NE(time_info.find("[KVTimeInfo]"), std::string::npos) << time_info;

    // The screenshot of the offscreen window holds the picture.
    EXPECT_GT(fs::file_size(kept / "ctlsh_facade.png"), 10000u);
}

}  // namespace
