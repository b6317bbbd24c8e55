// p2pctl's command line: a missing or wrong argument gets a message that
// names it and the usage, with exit code 2, before anything is started or
// sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/programs.h"

namespace {

// Runs the p2pctl program with wrong command lines and checks how it refuses them. A row of the
// case table gives the arguments and the expected message; the test runs the program, then looks
// at its exit status, its output and the text the run added to its log. That added text is found
// by comparing the log's size before the run with its content after it. The path built here serves
// both the run and the log lookup, and falls back to the current directory when CORVANE_BIN_DIR is
// not set.
std::string p2pctl() {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/p2pctl";
}

// A file that cannot be opened gives an empty string, so a log that does not exist yet counts as
// zero bytes long.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;  // on the error output, before the usage
};

class P2pctlUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(P2pctlUsage, NamesWhatIsWrongAndShowsTheUsage) {
    const auto& c = GetParam();
    const std::string log = test_support::program_log(p2pctl());
    // Must be read before the program runs. The log may hold text from earlier runs, and this size
    // is where the text of the present run begins.
    const size_t before = read_file(log).size();
    std::vector<std::string> argv = {p2pctl()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = test_support::run_program(argv);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    const std::string errors = read_file(log).substr(before);
    // Searching backwards from position 0 can match only at position 0, so this asks that the
    // errors begin with the message.
    EXPECT_EQ(errors.rfind(std::string("p2pctl: ") + c.message + "\n", 0), 0u) << errors;
    EXPECT_NE(errors.find("usage: p2pctl"), std::string::npos) << errors;
    // Each usage line once.
    const auto first = errors.find("p2pctl [options] connect ID");
    // Stops the test here when the line is absent: npos + 1 wraps to 0, and the search below would
    // then start again from the beginning.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(errors.find("p2pctl [options] connect ID", first + 1), std::string::npos) << errors;
    // A bad command line must be refused before a host name is looked up, so no lookup failure may
    // show either.
    EXPECT_EQ(errors.find("cannot resolve"), std::string::npos) << errors;
}

// Some rows fix which fault is named first: a lone "connect" lacks both server and identifier, and
// the identifier is the one reported. In "connect X --server" the last word counts as a second
// identifier, because options end at the action.
INSTANTIATE_TEST_SUITE_P(
    Cases, P2pctlUsage,
    ::testing::Values(
        UsageCase{"Nothing", {}, "no action given (init, connect or run)"},
        UsageCase{"ConnectWithoutIdentifier",
                  {"--server", "127.0.0.1", "connect"},
                  "connect needs a device identifier: connect ID"},
        UsageCase{"ConnectWithoutServerOrIdentifier",
                  {"connect"},
                  "connect needs a device identifier: connect ID"},
        UsageCase{"ConnectWithTwoIdentifiers",
                  {"--no-init", "connect", "A", "B"},
                  "connect takes one device identifier"},
        UsageCase{"RunWithoutIdentifier",
                  {"--no-init", "run"},
                  "run needs a device identifier and a command: run ID COMMAND"},
        UsageCase{"RunWithoutCommand",
                  {"--no-init", "run", "LocalDEV0000001"},
                  "run needs a command after the identifier: run ID COMMAND"},
        UsageCase{"RunAnUnknownCommand",
                  {"--no-init", "run", "LocalDEV0000001", "fly"},
                  "no command \"fly\""},
        UsageCase{"RunSnapshotWithoutFile",
                  {"--no-init", "run", "LocalDEV0000001", "snapshot"},
                  "the command snapshot needs more arguments: snapshot FILE        the device's "
                  "picture into FILE"},
        UsageCase{"UnknownAction",
                  {"--no-init", "dial", "X"},
                  "unknown action \"dial\" (init, "
                  "connect or run)"},
        UsageCase{"ConnectWithoutServer",
                  {"connect", "DEV0000001"},
                  "no rendezvous server: give --server HOST (or --no-init for a LAN link)"},
        UsageCase{"WordsAfterTheActionAreItsArguments",
                  {"connect", "X", "--server"},
                  "connect takes one device "
                  "identifier"},
        UsageCase{"LastOptionWithoutValue", {"--server"}, "--server needs a value"},
        UsageCase{"BadPort",
                  {"--probe-port", "0", "init"},
                  "--probe-port needs a port from 1 to 65535, not \"0\""},
        UsageCase{"BadBroadcast",
                  {"--broadcast", "nowhere", "init"},
                  "--broadcast needs an IPv4 address, not \"nowhere\""},
        UsageCase{"UnknownOption", {"--fast", "init"}, "unknown option \"--fast\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Asking for help is not an error, so the status is 0 here and not the 2 of a refused command
// line.
TEST(P2pctlUsage, HelpIsTheUsageAlone) {
    const auto result = test_support::run_program({p2pctl(), "--help"});
    EXPECT_EQ(result.status, 0);
}

}  // namespace
