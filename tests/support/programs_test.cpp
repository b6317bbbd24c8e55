// Running a program from a test: the environment it sees.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/platform/temp_env.h"
#include "tests/support/programs.h"

namespace test_support {
namespace {

struct EnvCase {
    const char* name;
    std::optional<std::string> inherited;  // this process's value (nothing: unset)
    std::vector<std::string> given;
    // An empty value still prints its newline, so "\n" tells a variable set to nothing from an
    // unset one, for which printenv prints nothing.
    std::string seen;  // what the program prints
};

// The last two rows give a longer and a shorter name with the same start: matching by prefix, not
// by the whole name up to '=', would lose the inherited value in one of them.
const EnvCase kEnvCases[] = {
    {"InheritedAlone", "/inherited", {}, "/inherited\n"},
    {"GivenReplacesInherited", "/inherited", {"CORVANE_DATA_DIR=/given"}, "/given\n"},
    {"GivenEmptyReplacesInherited", "/inherited", {"CORVANE_DATA_DIR="}, "\n"},
    {"GivenAlone", std::nullopt, {"CORVANE_DATA_DIR=/given"}, "/given\n"},
    {"OtherNameLeavesInherited", "/inherited", {"CORVANE_DATA_DIR_X=/x"}, "/inherited\n"},
    {"PrefixNameLeavesInherited", "/inherited", {"CORVANE_DATA=/x"}, "/inherited\n"},
};

TEST(RunProgram, AGivenVariableReplacesAnInheritedOneOfTheSameName) {
    for (const EnvCase& c : kEnvCases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv env("CORVANE_DATA_DIR", c.inherited);
        EXPECT_EQ(run_program({"printenv", "CORVANE_DATA_DIR"}, c.given).output, c.seen);
        // The program's whole environment holds the name once.
        const std::string all = run_program({"env"}, c.given).output;
        size_t count = 0;
        // Matching from the newline to the '=' counts whole names at a line's start:
        // CORVANE_DATA_DIR_X=/x adds nothing.
        for (size_t at = all.find("\nCORVANE_DATA_DIR="); at != std::string::npos;
             at = all.find("\nCORVANE_DATA_DIR=", at + 1))
            ++count;
        // The first line has no newline before it, so the loop cannot count it.
        if (all.rfind("CORVANE_DATA_DIR=", 0) == 0) ++count;
        EXPECT_EQ(count, 1u) << all;
    }
}

}  // namespace
}  // namespace test_support
