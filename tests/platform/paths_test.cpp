/*
 * Covers the step from names and paths as Windows programs store them to places in the user's
 * folders. Environment variables select the data, config and resource folders, and each test sets
 * its own for its scope, so the functions must follow the current environment and not a folder
 * remembered from an earlier test. Asking for the data or config folder also creates it. An empty
 * path is the sign of failure throughout, and mapped paths pass it on.
 */
#include "platform/base/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/platform/temp_env.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::paths;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::UserDirs;

// The file-type bits are masked off, so a private folder compares equal to plain 0700.
mode_t folder_mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Says what a stored path is resolved against: the data folder, the home folder, nothing because
// it is used unchanged, or nothing because it is refused with an empty result.
enum class Base { kData, kHome, kNone, kEmpty };

struct MapCase {
    const char* stored;
    Base base;
    const char* rest;
};

// Relative names go to the data folder. A drive letter, whichever it is, or a single leading
// backslash stands for the home folder, so "C:\Record\SN123" becomes Record/SN123 below it. A path
// starting with '/' is already native and stays, and a network share has no counterpart and gives
// an empty path. A trailing separator is kept.
TEST(Paths, StoredWindowsPathsLandWhereTheSystemExpectsThem) {
    UserDirs dirs;
    const MapCase cases[] = {
        MapCase{".\\user.xin", Base::kData, "user.xin"},
        MapCase{"./user.xin", Base::kData, "user.xin"},
        MapCase{"user.xin", Base::kData, "user.xin"},
        MapCase{".\\AlarmInfo\\pAlarmInfo1.xsf", Base::kData, "AlarmInfo/pAlarmInfo1.xsf"},
        MapCase{"PIC\\", Base::kData, "PIC/"},
        MapCase{".", Base::kData, ""},
        MapCase{"C:\\Snapshot", Base::kHome, "Snapshot"},
        MapCase{"c:\\Record\\", Base::kHome, "Record/"},
        MapCase{"C:\\Record\\SN123", Base::kHome, "Record/SN123"},
        MapCase{"D:\\videos", Base::kHome, "videos"},
        MapCase{"C:", Base::kHome, ""},
        MapCase{"C:\\", Base::kHome, ""},
        MapCase{"\\Snapshot", Base::kHome, "Snapshot"},
        MapCase{"/var/tmp/x", Base::kNone, "/var/tmp/x"},
        MapCase{"\\\\server\\share\\x", Base::kEmpty, ""}};
    for (const MapCase& c : cases) {
        fs::path expected;
        fs::path base = c.base == Base::kData ? dirs.data() : dirs.home();
        if (c.base == Base::kNone) {
            expected = c.rest;
        } else if (c.base != Base::kEmpty) {
            // Joining an empty rest would add a trailing slash, and "base/" does not compare equal
            // to "base", so that case takes the folder itself.
            expected = std::string(c.rest).empty() ? base : base / c.rest;
        }
        EXPECT_EQ(from_windows(c.stored), expected) << c.stored;
    }
}

// The name is a std::string and not a C string, so that a case can hold a NUL in its middle.
struct NameCase {
    std::string name;
    bool component;
    bool section;
};

// A component becomes a file or folder name, so both kinds of slash, a lone dot and ".." anywhere,
// even in "a..b", are refused, as is anything over 255 bytes, the usual Linux limit for one name.
// A section name may contain all of these but no ']', which would end its header early. Both
// refuse empty names and control characters, and both accept bytes above 0x7F in whatever
// encoding.
TEST(Paths, NamesFromOutsideAreCheckedBeforeUse) {
    const NameCase cases[] = {NameCase{"ZK1234567890ABCD", true, true},
                              NameCase{"2024-01-01(12-00-00-000).mp4", true, true},
                              NameCase{"name with spaces", true, true},
                              NameCase{"\xD6\xD0\xCE\xC4", true, true},
                              NameCase{"\xE4\xB8\xAD\xE6\x96\x87", true, true},
                              NameCase{"user:SN1", true, true},
                              NameCase{"", false, false},
                              NameCase{".", false, true},
                              NameCase{"..", false, true},
                              NameCase{"a..b", false, true},
                              NameCase{"../etc", false, true},
                              NameCase{"..\\x", false, true},
                              NameCase{"a/b", false, true},
                              NameCase{"a\\b", false, true},
                              NameCase{"/", false, true},
                              NameCase{"x\n[other]", false, false},
                              NameCase{"tab\there", false, false},
                              NameCase{std::string("nul\0x", 5), false, false},
                              NameCase{"del\x7F", false, false},
                              NameCase{"a]b", true, false},
                              NameCase{"LogInf=0", true, true},
                              NameCase{std::string(255, 'n'), true, true},
                              NameCase{std::string(256, 'n'), false, true}};
    for (const NameCase& c : cases) {
        EXPECT_EQ(is_safe_component(c.name), c.component) << c.name;
        EXPECT_EQ(is_safe_section_name(c.name), c.section) << c.name;
    }
}

// The parent "deep" does not exist beforehand, so the folders have to be created with their
// parents.
TEST(Paths, DataAndConfigFoldersAreCreatedPrivate) {
    TempDir root;
    ScopedEnv data("CORVANE_DATA_DIR", (root / "deep/data").string());
    ScopedEnv config("CORVANE_CONFIG_DIR", (root / "deep/config").string());
    // The call itself creates the folder, so it has to come before the mode is read.
    EXPECT_EQ(data_dir(), root / "deep/data");
    EXPECT_EQ(config_dir(), root / "deep/config");
    EXPECT_EQ(folder_mode(root / "deep/data"), 0700u);
    EXPECT_EQ(folder_mode(root / "deep/config"), 0700u);
}

TEST(Paths, XdgFoldersAreUsedWithoutAnOverride) {
    TempDir root;
    ScopedEnv data("CORVANE_DATA_DIR", std::nullopt);
    ScopedEnv config("CORVANE_CONFIG_DIR", std::nullopt);
    ScopedEnv xdg_data("XDG_DATA_HOME", (root / "share").string());
    // The XDG rules ask for absolute paths, so this value is skipped and the config folder falls
    // back to .config under HOME.
    ScopedEnv xdg_config("XDG_CONFIG_HOME", "relative/is/ignored");
    ScopedEnv home("HOME", (root / "home").string());
    EXPECT_EQ(data_dir(), root / "share/corvane");
    EXPECT_EQ(folder_mode(root / "share/corvane"), 0700u);
    EXPECT_EQ(config_dir(), root / "home/.config/corvane");
}

TEST(Paths, AFileInTheFoldersPlaceGivesNoFolder) {
    TempDir root;
    test_support::write_text(root / "file", "x");
    ScopedEnv data("CORVANE_DATA_DIR", (root / "file").string());
    EXPECT_TRUE(data_dir().empty());
    // Joining the name to an empty folder would give plain "user.xin", which would land in
    // whatever the current folder is. The failure therefore has to come through as an empty path.
    EXPECT_TRUE(from_windows(".\\user.xin").empty());
}

// Stored resource names use backslashes and may start with ".\"; the separators are converted and
// the leading dot is dropped before the name is joined to the folder.
TEST(Paths, ResourcesComeFromTheResourceFolder) {
    TempDir root;
    ScopedEnv res("CORVANE_RESOURCE_DIR", root.path().string());
    EXPECT_EQ(resource_dir(), root.path());
    EXPECT_EQ(resource("Language\\SimpChinese.lang"), root / "Language/SimpChinese.lang");
    EXPECT_EQ(resource(".\\skin\\cn\\login\\login.png"), root / "skin/cn/login/login.png");
}

}  // namespace
