// The client's real resources (pictures and English texts) with data and
// config folders of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"
#include "tests/support/files.h"

namespace live_test {

// Gives each test empty data and config folders while the pictures and texts come from the source
// tree. SetUp must run before any code looks up those folders, because it passes them on through
// environment variables. Without CORVANE_SOURCE_DIR the working directory has to be the source
// root.
inline std::filesystem::path source_dir() {
    const char* dir = std::getenv("CORVANE_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path(".");
}

class LiveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"data", "config"})
            std::filesystem::create_directories(dir_ / folder);
        ::setenv("CORVANE_DATA_DIR", (dir_ / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_ / "config").c_str(), 1);
        ::setenv("CORVANE_RESOURCE_DIR", (source_dir() / "resources").c_str(), 1);
        corvane::lang::SetSkinDir(corvane::lang::kEnglishSkinDir);
        corvane::lang::SetLanguageFile(source_dir() / "resources/Language/SimpEnglish.lang");
    }
    void TearDown() override {
        corvane::lang::SetLanguageFile({});
        ::unsetenv("CORVANE_DATA_DIR");
        ::unsetenv("CORVANE_CONFIG_DIR");
        ::unsetenv("CORVANE_RESOURCE_DIR");
    }
    // Outlives TearDown, being a member, so the folders still exist while a derived fixture
    // destroys its objects.
    test_support::TempDir dir_;
};

}  // namespace live_test
