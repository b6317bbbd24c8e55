// The client's start while the system refuses it threads, on a desktop with
// a session bus and the accessibility bus, as a person's. Qt makes its
// D-Bus thread at the first accessible name (the login dialog's link): a
// refusal there left the GUI thread waiting for ever for that thread's
// answer, with no window and no end. Each case runs in a process of its
// own, which must end by itself: a hang is killed at a deadline far beyond
// what the start takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/probe_process.h"
#include "tests/support/session_bus.h"
#include "tests/support/thread_refusal.h"
#include "tests/support/x_desktop.h"

namespace {

class RefusedClientStart : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_THREAD_REFUSAL();
        ASSERT_TRUE(desktop_.ok()) << desktop_.error();
        bus_ = std::make_unique<test_support::SessionBus>(desktop_.display());
        ASSERT_TRUE(bus_->ok()) << bus_->error();
    }

    test_support::ProbeEnd Run(std::vector<std::string> argv, bool refuse_threads) {
        test_support::ProbeRun run;
        run.argv = std::move(argv);
        run.env = bus_->client_env();
        run.env.insert(run.env.end(), {"QT_QPA_PLATFORM=xcb", "LC_ALL=C.UTF-8",
                                       "CORVANE_DATA_DIR=" + (home_.path() / "data").string(),
                                       "CORVANE_CONFIG_DIR=" + (home_.path() / "config").string()});
        run.refuse_threads = refuse_threads;
        if (refuse_threads) {
            // The leak check at the end runs on a task of its own, which the
            // refusal denies as well.
            const char* given = std::getenv("ASAN_OPTIONS");
            run.env.push_back(std::string("ASAN_OPTIONS=") + (given ? given : "") +
                              ":detect_leaks=0");
        }
        return test_support::run_probe(run);
    }

    test_support::XDesktop desktop_{1280, 1024};
    std::unique_ptr<test_support::SessionBus> bus_;
    test_support::TempDir home_;
};

TEST_F(RefusedClientStart, RefusedFromItsStartTheClientSaysSoAndEnds) {
    const test_support::ProbeEnd end = Run({CORVANE_CLIENT}, true);
    ASSERT_TRUE(end.error.empty()) << end.error;
    ASSERT_TRUE(end.ended) << "hung, killed\n" << end.output;
    EXPECT_EQ(end.status, 1) << end.output;
    EXPECT_NE(
        end.output.find("corvane: The system refused the program a thread it needs to start."),
        std::string::npos)
        << end.output;
}

TEST_F(RefusedClientStart, RefusedAfterItsStartTheFirstAccessibleNameWaitsForNothing) {
    // Refused for the first accessible name (Qt's accessibility bridge), and
    // while the application object is made (the X connection's reader).
    for (const char* which : {"accessible_name", "application"}) {
        SCOPED_TRACE(which);
        const test_support::ProbeEnd end = Run({REFUSED_START_PROBE, which}, false);
        ASSERT_TRUE(end.error.empty()) << end.error;
        EXPECT_TRUE(end.ended) << "hung, killed\n" << end.output;
        if (end.ended) {
            EXPECT_EQ(end.status, 0) << end.output;
        }
    }
}

}  // namespace
