// The ctpctl probe's command line: each mistake gets one message that names
// it and the usage once; a login against the simulated device on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tools/devsim/ctp_service.h"

namespace {

std::string ctpctl() {
    // Without the variable the program is looked for in the current directory.
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return std::string(bin ? bin : ".") + "/ctpctl";
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moves on by one character, so overlapping matches count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Runs ctpctl; its standard error is what it added to its log.
test_support::ProgramResult run(std::vector<std::string> args, std::string* errors) {
    const std::string log = test_support::program_log("ctpctl");
    // The log outlives a run, so its size beforehand marks where this run's errors begin. Two runs
    // writing to it at once would mix their messages.
    const size_t before = test_support::read_text(log).size();
    args.insert(args.begin(), ctpctl());
    test_support::ProgramResult r = test_support::run_program(args);
    *errors = test_support::read_text(log).substr(before);
    return r;
}

struct Mistake {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    std::vector<std::string> args;
    const char* message;
};

class CtpctlMistakes : public ::testing::TestWithParam<Mistake> {};

TEST_P(CtpctlMistakes, OneMessageThenTheUsageOnce) {
    std::string errors;
    const test_support::ProgramResult r = run(GetParam().args, &errors);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, "");
    // rfind with position 0 can match only at the very start, so nothing may come before the
    // message; the newline makes it the whole first line.
    EXPECT_EQ(errors.rfind(std::string("ctpctl: ") + GetParam().message + "\n", 0), 0u) << errors;
    EXPECT_EQ(count(errors, "usage:"), 1u) << errors;
    // The blank after the verb and the missing colon after "ctpctl" keep the error line itself
    // from being counted.
    for (const char* verb : {"discover", "login", "cmd", "listen"})
        EXPECT_EQ(count(errors, std::string("ctpctl ") + verb + " "), 1u) << errors;
}

// Each row breaks one rule and leaves the rest of the line plausible. "listen -u admin" shows that
// an option is not taken for the host, and 99999 lies above the highest port, 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtpctlMistakes,
    ::testing::Values(
        Mistake{"no_verb", {}, "give a verb: discover, login, cmd or listen"},
        Mistake{"unknown_verb", {"reboot"}, "unknown verb \"reboot\""},
        Mistake{"login_without_host", {"login"}, "login needs HOST[:PORT]"},
        Mistake{"option_in_place_of_host", {"listen", "-u", "admin"}, "listen needs HOST[:PORT]"},
        Mistake{"bad_port", {"login", "127.0.0.1:99999"}, "bad port in \"127.0.0.1:99999\""},
        Mistake{"option_without_value", {"login", "127.0.0.1", "-p"}, "-p needs a value"},
        Mistake{
            "unknown_option", {"login", "127.0.0.1", "--user", "x"}, "unknown option \"--user\""},
        Mistake{"cmd_without_command", {"cmd", "127.0.0.1"}, "cmd needs -- NAME [-key value ...]"},
        Mistake{"discover_without_where",
                {"discover"},
                "discover needs --netns NS or --broadcast ADDR"},
        Mistake{"discover_bad_address",
                {"discover", "--broadcast", "lan"},
                "bad broadcast address \"lan\""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Ctpctl, LogsInAndPrintsTheDeviceInformation) {
    devsim::DeviceConfig config;
    config.bind_address = "127.0.0.1";
    config.ctp_port = 0;
    devsim::CtpService device(config);
    std::string error;
    ASSERT_TRUE(device.start(&error)) << error;
    std::string errors;
    // The port is known only once the device has started, so the argument is put together here.
    const test_support::ProgramResult r =
        run({"login", "127.0.0.1:" + std::to_string(device.port())}, &errors);
    device.stop();
    EXPECT_EQ(r.status, 0) << errors;
    // Looks for a part of the output, so further fields around it do not matter.
    EXPECT_NE(r.output.find("svrname=devsim svrno=DS0000000001"), std::string::npos) << r.output;
    EXPECT_EQ(count(errors, "usage:"), 0u);
}

}  // namespace
