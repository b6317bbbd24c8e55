// The thread refusal preload (tools/thread_refusal) under a probe program that starts six
// threads: the start it is told to refuse, by number or by a name on its stack (less names its
// stack must not hold), fails as a pids limit fails it (std::thread throws std::system_error for
// EAGAIN) and no other does; the log lists every start with its stack, a line each however long
// the stack. In the sanitizer build the probe is instrumented, so this also holds for a start
// that goes through the sanitizer's pthread_create.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace {

struct Case {
    const char* name;
    std::vector<std::string> settings;
    int refused;  // the start that fails, 0 for none
};

std::string Expected(int refused) {
    std::string out;
    for (int start = 1; start <= 6; ++start)
        out += std::to_string(start) + (start == refused ? " EAGAIN\n" : " ran\n");
    return out + "clean\n";
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A frame of a logged stack: "object+0xOFFSET" or "object+0xOFFSET(symbol)".
bool WholeFrame(const std::string& frame) {
    const size_t at = frame.find("+0x");
    if (at == std::string::npos || at == 0) return false;
    const size_t end = frame.find_first_not_of("0123456789abcdef", at + 3);
    if (end == at + 3) return false;
    return end == std::string::npos || (frame[end] == '(' && frame.back() == ')');
}

// Runs the probe under the preload with the case's settings, the probe's
// start `long_stack` (0 for none) made through its call chain whose stack's
// text passes a log line, and checks what it printed and logged.
void ExpectRun(const Case& c, const std::string& log, int long_stack) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = c.settings;
    env.push_back("LD_PRELOAD=" THREAD_REFUSAL_LIBRARY);
    env.push_back("CORVANE_THREAD_LOG=" + log);
    // The preload comes before the sanitizer's runtime in the sanitizer
    // build; its pthread_create goes on into the sanitizer's.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    std::vector<std::string> argv = {REFUSAL_PROBE};
    if (long_stack != 0) argv.push_back(std::to_string(long_stack));
    const test_support::ProgramResult r = test_support::run_program(argv, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, Expected(c.refused));

    const std::vector<std::string> lines = Lines(log);
    int starts = 0;
    for (const std::string& line : lines) {
        // A line with its newline fits in the preload's 16 KB.
        EXPECT_LT(line.size(), 16384u) << line.substr(0, 400);
        if (line.rfind("start ", 0) != 0) continue;
        ++starts;
        const std::string shown = line.substr(0, 400);  // a long stack's line is 16 KB
        std::istringstream words(line);
        std::string word, outcome;
        int index = 0;
        words >> word >> index >> outcome;
        EXPECT_EQ(index, starts) << shown;
        EXPECT_EQ(outcome, index == c.refused ? "REFUSED" : "started") << shown;
        EXPECT_NE(line.find("thread=refusal_probe"), std::string::npos) << shown;
        // Every start's stack shows its caller; the library's its object.
        EXPECT_NE(line.find("refusal_probe", line.find("stack=")), std::string::npos) << shown;
        EXPECT_EQ(line.find("libthread_refusal_probe_lib") != std::string::npos,
                  index == 4 || index == 5 || index == long_stack)
            << shown;
        // The long stack is cut after a whole frame, and says so.
        const std::string cut = " | (cut)";
        const bool is_cut = line.size() >= cut.size() &&
                            line.compare(line.size() - cut.size(), cut.size(), cut) == 0;
        EXPECT_EQ(is_cut, index == long_stack) << shown;
        if (!is_cut) continue;
        const size_t stack_at = line.find("stack=") + 6;
        const std::string stack = line.substr(stack_at, line.size() - cut.size() - stack_at);
        for (size_t from = 0, bar = 0; bar != std::string::npos; from = bar + 3) {
            bar = stack.find(" | ", from);
            const std::string frame =
                stack.substr(from, bar == std::string::npos ? bar : bar - from);
            EXPECT_TRUE(WholeFrame(frame)) << frame;
        }
    }
    EXPECT_EQ(starts, 6);
    // The refusal is said once, right after its start's line.
    int said = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].rfind("refused start ", 0) != 0) continue;
        ++said;
        EXPECT_EQ(lines[i].rfind("refused start " + std::to_string(c.refused) + ":", 0), 0u)
            << lines[i];
        EXPECT_EQ(lines[i - 1].rfind("start " + std::to_string(c.refused) + "\t", 0), 0u)
            << lines[i - 1].substr(0, 400);
    }
    EXPECT_EQ(said, c.refused != 0 ? 1 : 0);
}

void ExpectRuns(const std::vector<Case>& cases, int long_stack) {
    const test_support::TempDir dir;
    int n = 0;
    for (const Case& c : cases)
        ExpectRun(c, dir / ("starts" + std::to_string(++n) + ".log"), long_stack);
}

TEST(ThreadRefusalPreload, RefusesTheNamedStartAloneAndLogsEveryStart) {
    const std::vector<Case> cases = {
        {"nothing refused", {}, 0},
        {"the first start", {"CORVANE_REFUSE_START=1"}, 1},
        {"a start in the library", {"CORVANE_REFUSE_START=4"}, 4},
        {"the last start", {"CORVANE_REFUSE_START=6"}, 6},
        {"a number past the last", {"CORVANE_REFUSE_START=7"}, 0},
        {"the library's object", {"CORVANE_REFUSE_AT=libthread_refusal_probe_lib"}, 4},
        {"the second start at a symbol", {"CORVANE_REFUSE_AT=refusal_probe_start#2"}, 5},
        {"a name no stack holds", {"CORVANE_REFUSE_AT=no_such_frame_anywhere"}, 0},
        // Every stack holds the program; 4 and 5 hold the library too.
        {"the program less the library",
         {"CORVANE_REFUSE_AT=refusal_probe!libthread_refusal_probe_lib#4"},
         6},
        {"the library less its own symbol",
         {"CORVANE_REFUSE_AT=libthread_refusal_probe_lib!no_such_frame!refusal_probe_start"},
         0},
        {"the library less a name no stack holds",
         {"CORVANE_REFUSE_AT=libthread_refusal_probe_lib!no_such_frame_anywhere#2"},
         5},
    };
    ExpectRuns(cases, 0);
}

// The 3rd start's stack, through the library's chain of long symbols, would
// not fit in a log line: its line is cut, and ends as every other does, so
// the start after it (the 4th, also in the library) keeps a line of its own
// and its mark.
TEST(ThreadRefusalPreload, EndsEveryLogLineWhateverTheStacksLength) {
    const std::vector<Case> cases = {
        {"nothing refused", {}, 0},
        {"the long start", {"CORVANE_REFUSE_START=3"}, 3},
        {"the start right after it", {"CORVANE_REFUSE_START=4"}, 4},
        {"the start after it at a symbol the long one holds too",
         {"CORVANE_REFUSE_AT=refusal_probe_start#2"},
         4},
        // The chain's outermost frame, past the log's cut: naming sees it.
        {"the long start at a symbol past the cut",
         {"CORVANE_REFUSE_AT=refusal_probe_long_stack_start"},
         3},
    };
    ExpectRuns(cases, 3);
}

}  // namespace
