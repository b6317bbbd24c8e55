// The client's paints while its GUI thread is refused new threads. Qt's
// painter hands parts of a large paint to its thread pool and waits for
// them; a pool thread the system refused never runs its part, and the
// window froze for good. Each case runs in a process of its own
// (refused_paint_probe), which must end by itself: a hang is killed at a
// deadline far beyond what the paints take (milliseconds).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/thread_refusal.h"

extern char** environ;

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

struct ProbeEnd {
    bool ended = false;  // false: killed at the deadline
    int status = -1;
};

ProbeEnd RunProbe(const std::string& which, const std::filesystem::path& home) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("CORVANE_DATA_DIR=", 0) == 0 || entry.rfind("CORVANE_CONFIG_DIR=", 0) == 0)
            continue;
        env_text.push_back(entry);
    }
    env_text.push_back("CORVANE_DATA_DIR=" + (home / "data").string());
    env_text.push_back("CORVANE_CONFIG_DIR=" + (home / "config").string());
    std::vector<char*> env;
    for (std::string& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::string program = REFUSED_PAINT_PROBE;
    std::vector<char*> argv = {program.data(), const_cast<char*>(which.c_str()), nullptr};
    pid_t pid = -1;
    ProbeEnd end;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0)
        return end;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    end.ended = true;
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

TEST(RefusedThreadsPaint, PaintsFinishAndGoOnAndTheEndIsNotHeld) {
    REQUIRE_THREAD_REFUSAL();
    // The tiles of the device list (a thumbnail scaled into the tile), the
    // cloud page (its background over the whole page), a group box's frame;
    // the picture cache's warm-up, refused its thread, and the end after it.
    for (const char* which : {"tile", "cloud_page", "group_box", "warm_up"}) {
        SCOPED_TRACE(which);
        test_support::TempDir home;
        std::filesystem::create_directories(home.path() / "data");
        std::filesystem::create_directories(home.path() / "config");
        const ProbeEnd end = RunProbe(which, home.path());
        EXPECT_TRUE(end.ended) << "hung, killed after " << kDeadline.count() << " s";
        if (end.ended) {
            EXPECT_EQ(end.status, 0) << "see the test's standard error";
        }
    }
}

}  // namespace
