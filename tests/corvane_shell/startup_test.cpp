// Start-up: the first-run step, the image folder, one client per user and
// the outside skin library.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvane/shell/startup/first_run.h"
#include "corvane/shell/startup/single_instance.h"
#include "corvane/shell/startup/skin_library.h"
#include "platform/base/ini.h"
#include "tests/corvane_shell/shell_fixture.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace corvane::shell {
namespace {

class StartupTest : public shell_test::ShellTest {};

TEST_F(StartupTest, NoIsFirstKeyWritesNothing) {
    EXPECT_FALSE(RunFirstRunStep("zh_CN"));
    EXPECT_FALSE(std::filesystem::exists(DataFile("user.xin")));
}

TEST_F(StartupTest, FirstRunWritesTheLanguageOnce) {
    platform::ini::IniFile user(DataFile("user.xin"));
    for (const auto& [locale, type] : std::vector<std::pair<std::string, int>>{
             {"zh_HK", 0}, {"zh_TW", 0}, {"zh_MO", 0}, {"en_GB", 1}, {"de_DE", 1}}) {
        user.set("Lan", "isfirst", "0");
        EXPECT_TRUE(RunFirstRunStep(locale)) << locale;
        EXPECT_EQ(user.get_int("Lan", "type", -1), type) << locale;
        EXPECT_EQ(user.get_int("Lan", "isfirst", -1), 1);
        EXPECT_EQ(platform::ini::IniFile(DataFile("FirstNum.xin")).get_string("FirstNum", "FNUM"),
                  "0");
        EXPECT_EQ(
            platform::ini::IniFile(DataFile("FirstLogNum.xin")).get_string("FirstLogNum", "LNUM"),
            "0");
        // The next start does nothing.
        user.set("Lan", "type", "7");
        EXPECT_FALSE(RunFirstRunStep(locale));
        EXPECT_EQ(user.get_int("Lan", "type", -1), 7);
    }
}

// A user.xin the user made read-only is left as it is: the step writes
// nothing, there or in the other first-run files.
TEST_F(StartupTest, ReadOnlyUserFileIsLeftAsItIs) {
    const std::filesystem::path path = DataFile("user.xin");
    const std::string text = "[Lan]\r\nisfirst=0\r\ntype=1\r\n";
    test_support::write_text(path, text);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(RunFirstRunStep("zh_CN"));
    EXPECT_EQ(test_support::read_text(path), text);
    EXPECT_FALSE(std::filesystem::exists(DataFile("FirstNum.xin")));
    EXPECT_FALSE(std::filesystem::exists(DataFile("FirstLogNum.xin")));
}

TEST_F(StartupTest, OneInstanceHoldsTheLock) {
    const std::filesystem::path lock = Folder() / "client.lock";
    {
        SingleInstance first(lock);
        EXPECT_TRUE(first.first());
        SingleInstance second(lock);
        EXPECT_FALSE(second.first());
    }
    EXPECT_TRUE(SingleInstance(lock).first());
}

// Starts the client program of the build on the offscreen platform; its
// process id.
pid_t StartClientProgram() {
    const std::string program = std::string(std::getenv("CORVANE_BIN_DIR")) + "/corvane";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// A second client program for the same user ends at once; the first runs on.
TEST_F(StartupTest, SecondClientEndsAtOnce) {
    ASSERT_NE(std::getenv("CORVANE_BIN_DIR"), nullptr);
    const pid_t first = StartClientProgram();
    ASSERT_GT(first, 0);
    // The first holds its lock once it has started.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return !SingleInstance(SingleInstance::DefaultLockFile()).first(); }, 20000));
    const pid_t second = StartClientProgram();
    int status = -1;
    bool second_ended = test_support::wait_until(
        [&] { return ::waitpid(second, &status, WNOHANG) == second; }, 20000);
    EXPECT_TRUE(second_ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0) << "the first client must still run";
    ::kill(first, SIGTERM);
    ::waitpid(first, &status, 0);
    if (!second_ended) {
        ::kill(second, SIGKILL);
        ::waitpid(second, &status, 0);
    }
}

// A data folder the client cannot use is not another client: the start says
// which folder and why, and fails.
TEST_F(StartupTest, UnusableDataFolderIsSaidAndFails) {
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string program = std::string(bin) + "/corvane";
    const std::filesystem::path file = Folder() / "a-file";
    test_support::write_text(file, "not a folder");
    const std::filesystem::path dangling = Folder() / "a-link";
    std::filesystem::create_symlink(Folder() / "nowhere", dangling);
    const struct {
        std::filesystem::path folder;
        const char* why;
    } cases[] = {{file, "something other than a folder is in its place"},
                 {dangling, "a link to a place that does not exist"}};
    for (const auto& c : cases) {
        const std::filesystem::path said = Folder() / "stderr.txt";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("CORVANE_DATA_DIR", c.folder.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("LC_ALL", "en_GB.UTF-8", 1);
            const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) ::dup2(err, 2);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        int status = -1;
        const bool ended = test_support::wait_until(
            [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 60000);
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << c.folder;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.folder;
        const std::string text = test_support::read_text(said);
        EXPECT_NE(text.find("The data folder " + c.folder.string() + " cannot be used"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
}

// A client killed while it wrote a reply leaves the reply's temporary file.
// A start removes those of every folder of replies once it holds the
// one-client lock, and nothing else: no reply, no other hidden file, no
// link of such a name, nothing behind a linked folder. While another client
// holds the lock (it may be writing), the start removes nothing. At the
// sign-in window a quit signal ends the program, with status 0.
TEST_F(StartupTest, AbandonedReplyFilesGoOnceTheLockIsHeld) {
    ASSERT_NE(std::getenv("CORVANE_BIN_DIR"), nullptr);
    // Waits for the program's end, bounded; its status, or -1.
    const auto ended = [](pid_t pid) {
        int status = -1;
        if (!test_support::wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                      60000)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        return status;
    };
    // The writer of the files: a process that has ended.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string writer = "." + std::to_string(gone) + "-7.part";

    const std::filesystem::path data = DataFile("");
    const std::filesystem::path outside = Folder() / "outside";
    std::filesystem::create_directories(data / "AlarmInfo");
    std::filesystem::create_directories(outside);
    const std::vector<std::filesystem::path> abandoned = {
        data / (".login.xsf" + writer), data / (".unrduan.xsf" + writer),
        data / "AlarmInfo" / (".pAlarmInfo1.xsf" + writer)};
    const std::vector<std::filesystem::path> kept = {
        data / "login.xsf", data / ".login.xsf.part", data / "AlarmInfo" / "pAlarmInfo1.xsf",
        outside / "a-file", outside / (".pSysInfo1.xsf" + writer)};
    for (const auto& file : abandoned)
        test_support::write_text(file, "<SPPacket><Res");
    for (const auto& file : kept)
        test_support::write_text(file, "kept");
    const std::filesystem::path link = data / (".Reg.xsf" + writer);
    std::filesystem::create_symlink(outside / "a-file", link);
    std::filesystem::create_directory_symlink(outside, data / "SysInfo");
    const auto left = [](const std::vector<std::filesystem::path>& files) {
        std::vector<std::filesystem::path> there;
        for (const auto& file : files)
            if (std::filesystem::exists(file)) there.push_back(file);
        return there;
    };

    {
        const SingleInstance other(SingleInstance::DefaultLockFile());
        ASSERT_TRUE(other.first());
        const pid_t second = StartClientProgram();
        ASSERT_GT(second, 0);
        const int status = ended(second);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(left(abandoned).size(), abandoned.size()) << "removed under another's lock";
    }

    const pid_t first = StartClientProgram();
    ASSERT_GT(first, 0);
    EXPECT_TRUE(test_support::wait_until([&] { return left(abandoned).empty(); }, 60000))
        << left(abandoned).size() << " left, the first " << left(abandoned).front();
    EXPECT_EQ(left(kept).size(), kept.size());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    ::kill(first, SIGTERM);
    const int status = ended(first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the quit signal at the sign-in window: status " << status;
}

TEST_F(StartupTest, SkinLibraryIsOnlyTakenFromItsFolder) {
    // No library: nothing is loaded and nothing is called.
    SkinLibrary none(Folder());
    EXPECT_FALSE(none.loaded());
    EXPECT_FALSE(none.Apply("theme"));
    // A relative folder is never searched.
    SkinLibrary relative("relative/folder");
    EXPECT_FALSE(relative.loaded());

    const char* probe = CORVANE_SKIN_PROBE_DIR;
    const std::filesystem::path themes = Folder() / "themes.txt";
    ::setenv("SKIN_PROBE_OUT", themes.c_str(), 1);
    SkinLibrary skin(probe);
    ASSERT_TRUE(skin.loaded());
    EXPECT_TRUE(skin.Apply("/opt/corvane/skins/corvane.skn"));
    EXPECT_EQ(test_support::read_text(themes), "/opt/corvane/skins/corvane.skn\n");
}

}  // namespace
}  // namespace corvane::shell
