// Sound made while the system refuses threads. libpulse takes a main-loop
// thread the system refused as started: the talkback's opening then waited
// for ever on a loop that never ran, with a sound server there, and again
// after threads were given; without one, the end crashed joining a thread
// that never was. Each case runs in a process of its own
// (refused_sound_probe), which must end by itself with status 0.
#include <gtest/gtest.h>

#include "tests/support/probe_process.h"
#include "tests/support/thread_refusal.h"

namespace {

TEST(RefusedSoundStarts, OpeningsFailWhileRefusedAndSoundPlaysOnceThreadsAreGiven) {
    REQUIRE_THREAD_REFUSAL();
    for (const char* which : {"server", "no_server"}) {
        SCOPED_TRACE(which);
        test_support::ProbeRun run;
        run.argv = {REFUSED_SOUND_PROBE, which};
        // A sound server's start and the refused openings take seconds.
        run.deadline = std::chrono::seconds(120);
        const test_support::ProbeEnd end = test_support::run_probe(run);
        ASSERT_TRUE(end.error.empty()) << end.error;
        EXPECT_TRUE(end.ended) << "hung, killed after " << run.deadline.count() << " s\n"
                               << end.output;
        if (end.ended) {
            EXPECT_EQ(end.signal, 0) << end.output;
            EXPECT_EQ(end.status, 0) << end.output;
        }
    }
}

}  // namespace
