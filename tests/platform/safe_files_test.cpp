/*
 * Runs the file helpers against a temporary tree of plain files, links, folders and a FIFO.
 * Reading depends on the type and size of what a path leads to, while opening a folder checks each
 * step below the base and lets links pass in the base path alone. Splitting a path turns a full
 * path into the folder and name below a base, the relative form that the folder opener takes.
 * Failures are checked by their errno value as well as by the empty result.
 */
#include "platform/base/safe_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/fifo_trap.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using platform::files::open_folder_below;
using platform::files::read_regular_file;
using platform::files::split_below;

TEST(ReadRegularFile, ReadsOnlyARegularFileWithinItsBound) {
    test_support::TempDir dir;
    test_support::write_text(dir / "a.jpg", "12345");
    test_support::FifoTrap trap(dir / "fifo.jpg");
    fs::create_symlink(dir / "a.jpg", dir / "link.jpg");
    // The bound is inclusive: five bytes pass with a max of 5, and with 4 the read fails with
    // EFBIG instead of returning a cut text. /dev/zero has no end, so it must be refused for its
    // type.
    const struct {
        fs::path path;
        uint64_t max;
        std::optional<std::string> bytes;
        int error;
    } cases[] = {
        {dir / "a.jpg", 5, "12345", 0},
        {dir / "a.jpg", 4, std::nullopt, EFBIG},
        {dir / "link.jpg", 5, "12345", 0},  // a link to a regular file is one
        {dir / "none.jpg", 5, std::nullopt, ENOENT},
        {dir / "fifo.jpg", 5, std::nullopt, EINVAL},
        {dir.path(), 5, std::nullopt, EINVAL},
        {"/dev/zero", 5, std::nullopt, EINVAL},
    };
    for (const auto& c : cases) {
        // Starts at -1 so that a successful read has to store 0 itself.
        int error = -1;
        EXPECT_EQ(read_regular_file(c.path, c.max, &error), c.bytes) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    EXPECT_FALSE(trap.sprung());
}

TEST(OpenFolderBelow, EveryFolderBelowTheBaseMustBeARealOne) {
    test_support::TempDir dir;
    const fs::path base = dir / "data";
    fs::create_directories(base / "real");
    fs::create_directories(dir / "outside" / "inner");
    // This link sits inside the base but leads out of it, so following it would escape.
    fs::create_directory_symlink(dir / "outside", base / "linked");
    test_support::write_text(base / "file", "x");
    fs::create_directory_symlink(base, dir / "base-link");

    EXPECT_TRUE(open_folder_below(base, "real", false).valid());
    // An empty relative path opens the base itself.
    EXPECT_TRUE(open_folder_below(base, "", false).valid());
    // The base itself may be reached through a link.
    EXPECT_TRUE(open_folder_below(dir / "base-link", "real", false).valid());
    // Refusing a link may show as ELOOP or ENOTDIR, depending on the flags of the open call, so
    // both are accepted. The "linked/inner" case has a real folder as its last part, which proves
    // that the earlier parts are checked too.
    const struct {
        const char* relative;
        std::vector<int> errors;
    } refused[] = {{"linked", {ELOOP, ENOTDIR}}, {"linked/inner", {ELOOP, ENOTDIR}},
                   {"file", {ENOTDIR}},          {"../outside", {EINVAL}},
                   {"/tmp", {EINVAL}},           {"missing", {ENOENT}}};
    for (const auto& r : refused) {
        // Cleared so that an error left by the previous case cannot satisfy the check. errno is
        // read after the returned object is destroyed, so its cleanup must not change the value.
        errno = 0;
        EXPECT_FALSE(open_folder_below(base, r.relative, false).valid()) << r.relative;
        EXPECT_NE(std::find(r.errors.begin(), r.errors.end(), errno), r.errors.end())
            << r.relative << ": " << errno;
    }
    // Not even when asked to make what is missing.
    for (const char* relative : {"linked/made", "file/made", "../outside/made"})
        EXPECT_FALSE(open_folder_below(base, relative, true).valid()) << relative;
    // Both "linked/made" and "../outside/made" would have ended up here.
    EXPECT_FALSE(fs::exists(dir / "outside" / "made"));
    // Missing folders are made, private, only when asked to.
    EXPECT_FALSE(open_folder_below(base, "new/deeper", false).valid());
    EXPECT_TRUE(open_folder_below(base, "new/deeper", true).valid());
    struct stat st {};
    ASSERT_EQ(::stat((base / "new" / "deeper").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A path is inside when something remains below the base once ".." is resolved. The base itself
// leaves no name, and "/d/data/a/../../x" comes down to "/d/x". A trailing slash on the base makes
// no difference.
TEST(SplitBelow, OnlyPathsInsideTheBase) {
    const auto inside = split_below("/d/data", "/d/data/AlarmInfo/p1.xsf");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->folder, "AlarmInfo");
    EXPECT_EQ(inside->name, "p1.xsf");
    const auto direct = split_below("/d/data/", "/d/data/login.xsf");
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->folder, "");
    EXPECT_EQ(direct->name, "login.xsf");
    for (const char* outside : {"/d/other/x", "/d/data", "/d/data/../x", "/d/data/a/../../x"})
        EXPECT_FALSE(split_below("/d/data", outside)) << outside;
}

}  // namespace
