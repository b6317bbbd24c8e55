// A cloud recording plays from its URL: the browser's player reaches the
// playing state and its position advances, over HTTPS verified against
// cloudsim's test CA, the sound going to a PulseAudio null sink.
#include <gtest/gtest.h>

#include <string>

#include "corvane/cloud/cloud_service.h"
#include "tests/corvane_cloud/cloud_fixture.h"
#include "tests/platform_media/pulse_daemon.h"
#include "tests/support/files.h"
#include "tests/support/media_referees.h"
#include "tests/support/programs.h"

namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// A clip of a few seconds with sound, its index first so that the player
// needs no range requests, and a picture.
std::string MakeMedia(const std::filesystem::path& dir) {
    std::string said = test_support::ffmpeg_says({"ffmpeg",
                                                  "-v",
                                                  "error",
                                                  "-f",
                                                  "lavfi",
                                                  "-i",
                                                  "testsrc=size=320x240:rate=25",
                                                  "-f",
                                                  "lavfi",
                                                  "-i",
                                                  "sine=frequency=440:sample_rate=48000",
                                                  "-t",
                                                  "4",
                                                  "-c:v",
                                                  "libx264",
                                                  "-pix_fmt",
                                                  "yuv420p",
                                                  "-c:a",
                                                  "aac",
                                                  "-movflags",
                                                  "+faststart",
                                                  (dir / "video.mp4").string()});
    said += test_support::ffmpeg_says({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                       "testsrc=size=320x240", "-frames:v", "1",
                                       (dir / "picture.jpg").string()});
    return said;
}

TEST(CloudPlayback, ACloudFilePlaysFromItsUrl) {
    test_support::TempDir media;
    ASSERT_EQ(MakeMedia(media.path()), "");
    test_support::CloudsimOptions options;
    options.model_json = cloud_test::Model();
    options.media_dir = media.path().string();
    test_support::Cloudsim sim(options);
    ASSERT_TRUE(sim.ok()) << sim.error();
    mediatest::PulseDaemon pulse;
    ASSERT_TRUE(pulse.ok()) << pulse.error();

    corvane::net::HttpOptions http;
    http.ca_file = sim.ca_file();
    const corvane::cloud::CloudService service(sim.cloud_url(), http);
    const auto listing = service.ListCloudFiles(cloud_test::kToken, "/ch_0/alarm/");
    ASSERT_TRUE(listing.listing) << listing.failure();
    const std::string url = listing.listing->entries.at(0).url;
    ASSERT_EQ(url.rfind("https://", 0), 0u);

    // The system's CAs and the test CA, in place of the system bundle for
    // the probe alone.
    test_support::TempDir dir;
    const auto bundle = dir / "bundle.crt";
    std::string text;
    const auto system = test_support::read_file(kSystemBundle);
    text.assign(system.begin(), system.end());
    const auto ca = test_support::read_file(sim.ca_file());
    text += '\n';
    text.append(ca.begin(), ca.end());
    test_support::write_text(bundle, text);

    const test_support::ProgramResult run = test_support::run_program(
        {"unshare", "--mount", "--propagation", "private", "sh", "-c",
         "mount --bind \"$1\" \"$2\" && exec \"$3\" \"$4\"", "sh", bundle.string(), kSystemBundle,
         CLOUD_PLAYBACK_PROBE, url},
        // libpulse's and GStreamer's threads keep their allocations until
        // the process ends; the probe's leak check would only report theirs.
        {"PULSE_SERVER=" + pulse.server(), "QT_QPA_PLATFORM=offscreen",
         "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(run.status, 0) << run.output
                             << test_support::read_text(test_support::program_log("unshare"));
    EXPECT_EQ(run.output.rfind("playing ", 0), 0u) << run.output;
    // The player fetched the recording from the cloud listener.
    bool fetched = false;
    for (const auto& r : sim.requests_of("download"))
        fetched = fetched || r.listener == "cloud";
    EXPECT_TRUE(fetched);
}

}  // namespace
