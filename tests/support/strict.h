// Whether this run must not skip: `./test.sh` (and so CI) sets
// CORVANE_STRICT=1, and then a test that cannot set up what it needs fails
// instead of skipping. A person running one test program by hand without
// root gets a skip that says why.
#pragma once

#include <cstdlib>
#include <string_view>

namespace test_support {

inline bool strict_run() {
    const char* value = std::getenv("CORVANE_STRICT");
    return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

}  // namespace test_support

// Ends the current test when `available` is false: a failure in a strict run,
// a skip otherwise, both with `why`. For use in a test body or SetUp.
#define TEST_SUPPORT_REQUIRE(available, why)                                                 \
    do {                                                                                     \
        if (!(available)) {                                                                  \
            if (::test_support::strict_run()) FAIL() << (why) << " (CORVANE_STRICT is set)"; \
            GTEST_SKIP() << (why);                                                           \
        }                                                                                    \
    } while (false)
