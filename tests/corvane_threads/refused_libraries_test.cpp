// The libraries the client loads, while the system refuses threads (a pids
// group). Before, a pool thread refused at the start lost its job, and the
// end of the program waited for it for ever; and the first recording played
// loaded the media framework, whose GLib ended the process on a refused
// thread (SIGTRAP, no word). Each case runs in a process of its own
// (refused_libraries_probe), bounded far beyond what it takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/media_referees.h"
#include "tests/support/probe_process.h"
#include "tests/support/thread_refusal.h"

namespace {

// Each run takes seconds; the deadline ends a hang only.
test_support::ProbeEnd RunProbe(std::vector<std::string> argv) {
    test_support::ProbeRun run;
    run.argv = std::move(argv);
    run.argv.insert(run.argv.begin(), REFUSED_LIBRARIES_PROBE);
    run.env = {"QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8"};
    run.deadline = std::chrono::seconds(130);
    return test_support::run_probe(run);
}

TEST(RefusedLibraries, APoolThreadRefusedAtTheStartEndsItWithItsWordAndWaitsForNothing) {
    REQUIRE_THREAD_REFUSAL();
    const test_support::ProbeEnd end = RunProbe({"paint_pool"});
    ASSERT_TRUE(end.error.empty()) << end.error;
    ASSERT_TRUE(end.ended) << "hung, killed\n" << end.output;
    EXPECT_EQ(end.signal, 0) << end.output;
    EXPECT_EQ(end.status, 1) << end.output;
    EXPECT_NE(
        end.output.find("corvane: The system refused the program a thread it needs to start."),
        std::string::npos)
        << end.output;
    EXPECT_EQ(end.output.find("the start went on"), std::string::npos) << end.output;
}

TEST(RefusedLibraries, ARecordingPlayedWhileThreadsAreRefusedFailsOrPlaysAndPlaysOnceGiven) {
    REQUIRE_THREAD_REFUSAL();
    test_support::TempDir dir;
    const std::string recording = (dir.path() / "recording.mp4").string();
    const std::string made = test_support::make_av_recording(recording, "320x240", 20);
    ASSERT_TRUE(made.empty()) << made;
    // The player made before the refusal, with a sound server or none; and
    // made while refused (its media and picture threads refused too): it
    // fails at once, and plays once asked again with threads given.
    const std::vector<std::vector<std::string>> cases = {
        {"server"}, {"none"}, {"server", "made-refused"}};
    for (const std::vector<std::string>& c : cases) {
        SCOPED_TRACE(c.back());
        std::vector<std::string> argv = {"play", recording};
        argv.insert(argv.end(), c.begin(), c.end());
        const test_support::ProbeEnd end = RunProbe(argv);
        ASSERT_TRUE(end.error.empty()) << end.error;
        EXPECT_TRUE(end.ended) << "hung, killed\n" << end.output;
        EXPECT_EQ(end.signal, 0) << end.output;
        EXPECT_EQ(end.status, 0) << end.output;
        EXPECT_NE(end.output.find(c.back() == "made-refused" ? "refused, the player is failed"
                                                             : "refused, the player is"),
                  std::string::npos)
            << end.output;
    }
}

}  // namespace
