// Finding the control modules: a folder's odd entries are passed over.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "corvane/live/control_modules.h"
#include "tests/support/files.h"

namespace {

// A link looping on itself where a module would be is no module, and no
// exception out of the caller's thread.
TEST(ControlModules, ALoopingLinkInAModulesPlaceIsNoModule) {
    test_support::TempDir dir;
    std::filesystem::create_symlink("libnone.so", dir / "libnone.so");
    ::setenv("CORVANE_CONTROL_DIR", dir.path().c_str(), 1);
    std::string error;
    EXPECT_FALSE(corvane::live::EnsureControlClass("None.Control", "libnone.so", &error));
    EXPECT_EQ(error, "no libnone.so found");
    ::unsetenv("CORVANE_CONTROL_DIR");
}

}  // namespace
