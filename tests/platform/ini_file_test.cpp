/*
 * Exercises IniFile against real files, each test working in its own temporary folder. Reads fall
 * back to the caller's default, while edits report an IniResult; the tests then look at the disk
 * itself, comparing bytes, mode, inode or folder listing. That second look matters because an edit
 * replaces the whole file, so untouched lines, permissions and symbolic links have to survive it
 * and no helper file may stay behind. The last test runs writers and a reader together to show
 * that reading, editing and replacing act as one step per path.
 */
#include "platform/base/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/temp_env.h"

namespace {

namespace fs = std::filesystem;
using platform::ini::IniFile;
using platform::ini::IniResult;
using test_support::read_text;
using test_support::TempDir;
using test_support::write_text;

// The mask drops the file-type bits, so a private regular file compares equal to plain 0600. stat
// follows links; if it fails, the test is marked failed and the zeroed struct gives 0.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// directory_iterator promises no order, so the result suits comparison with a one-name list; a
// longer expectation would have to be sorted first.
std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename());
    return names;
}

TEST(IniFile, MissingFileReadsDefaultsAndDeletesCreateNothing) {
    TempDir dir;
    IniFile ini(dir / "none.xin");
    EXPECT_EQ(ini.get_string("Info", "TUPATH", "C:\\Snapshot"), "C:\\Snapshot");
    EXPECT_EQ(ini.get_int("Lan", "isfirst", 100), 100);
    EXPECT_TRUE(ini.section_names().empty());
    EXPECT_EQ(ini.remove_key("Info", "TUPATH"), IniResult::kOk);
    EXPECT_EQ(ini.remove_section("Info"), IniResult::kOk);
    EXPECT_FALSE(fs::exists(ini.path()));
}

// Parsing skips leading blanks and stops at the first character that is no digit: " 12abc" gives
// 12. "abc" is present but has no digits, so it gives 0 and not the default 100.
TEST(IniFile, GetIntUsesTheDefaultOnlyForMissingOrEmptyValues) {
    TempDir dir;
    write_text(dir / "a.xin", "[s]\nempty=\nword=abc\nnum= 12abc\nneg=-3\n");
    IniFile ini(dir / "a.xin");
    EXPECT_EQ(ini.get_int("s", "empty", 100), 100);
    EXPECT_EQ(ini.get_int("s", "missing", -1), -1);
    EXPECT_EQ(ini.get_int("s", "word", 100), 0);
    EXPECT_EQ(ini.get_int("s", "num", 100), 12);
    EXPECT_EQ(ini.get_int("s", "neg", 100), -3);
}

TEST(IniFile, AWriteKeepsEveryOtherByteOfAnOddFile) {
    TempDir dir;
    // A byte order mark, a comment and a key outside any section belong to no entry an edit could
    // name, so a writer that rebuilt the file from its parsed entries would lose them.
    std::string head = "\xEF\xBB\xBF; written by hand\r\nstray=before any section\r\n";
    std::string body;
    for (int i = 0; i < 2000; ++i)
        body += "[LogInf=" + std::to_string(i) + "]\nyear=2024\n";
    // "[unclosed" lacks its bracket and starts no section, so k still belongs to [Odd]. The last
    // line has no line end and its value is not valid UTF-8, so the bytes have to pass through
    // undecoded.
    std::string tail = "[Odd]\r\n  spaced  =  x  \r\nno equals sign\r\n[unclosed\r\nk=\xD6\xD0";
    write_text(dir / "odd.xin", head + body + tail);
    IniFile ini(dir / "odd.xin");

    ASSERT_EQ(ini.set("LogInf=7", "year", "1999"), IniResult::kOk);
    std::string expected_body = body;
    // The 20 bytes are 10 for "[LogInf=7]", one for the LF and 9 for "year=2024". Searching with
    // the header included picks section 7 out of 2000 identical year lines.
    expected_body.replace(expected_body.find("[LogInf=7]\nyear=2024"), 20, "[LogInf=7]\nyear=1999");
    EXPECT_EQ(read_text(ini.path()), head + expected_body + tail);

    // "odd" finds [Odd] because section names ignore case. The unfinished last line must get its
    // CRLF before the new key is added, or "new=1" would become part of the value of k.
    ASSERT_EQ(ini.set("odd", "new", "1"), IniResult::kOk);
    EXPECT_EQ(
        read_text(ini.path()),
        head + expected_body +
            "[Odd]\r\n  spaced  =  x  \r\nno equals sign\r\n[unclosed\r\nk=\xD6\xD0\r\nnew=1\r\n");
    EXPECT_EQ(ini.get_string("Odd", "k"), "\xD6\xD0");
}

TEST(IniFile, WritesAreAtomicFilesWithTheOldModeAndNoLeftovers) {
    TempDir dir;
    IniFile ini(dir / "user.xin");
    ASSERT_EQ(ini.set("Lan", "type", "1"), IniResult::kOk);
    EXPECT_EQ(mode_of(ini.path()), 0600u) << "a new file is private";
    // The mode has to differ from the 0600 of a new file, or the next check could not tell a kept
    // mode from a freshly set one.
    ASSERT_EQ(::chmod(ini.path().c_str(), 0640), 0);
    ASSERT_EQ(ini.set("Lan", "isfirst", "1"), IniResult::kOk);
    EXPECT_EQ(mode_of(ini.path()), 0640u) << "a rewrite keeps the mode";
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"user.xin"});
    EXPECT_EQ(read_text(ini.path()), "[Lan]\r\ntype=1\r\nisfirst=1\r\n");
}

// Replacing a file by renaming over the link's own name would turn the link into a regular file
// and leave real.xin stale. The edit therefore has to reach the target. The added line ends in LF
// like the rest of this file, whereas a new file gets CRLF.
TEST(IniFile, ASymbolicLinkIsFollowedAndKept) {
    TempDir dir;
    write_text(dir / "real.xin", "[a]\nx=1\n");
    fs::create_symlink(dir / "real.xin", dir / "link.xin");
    IniFile ini(dir / "link.xin");
    ASSERT_EQ(ini.set("a", "y", "2"), IniResult::kOk);
    EXPECT_TRUE(fs::is_symlink(dir / "link.xin"));
    EXPECT_EQ(read_text(dir / "real.xin"), "[a]\nx=1\ny=2\n");
}

TEST(IniFile, AFileThatCannotBeReadIsNeverReplaced) {
    TempDir dir;
    // A folder in the file's place cannot be read as a file.
    fs::create_directory(dir / "folder.xin");
    EXPECT_EQ(IniFile(dir / "folder.xin").set("a", "k", "1"), IniResult::kUnreadable);
    EXPECT_TRUE(fs::is_directory(dir / "folder.xin"));

    // Nor can a file above the size limit; it stays as it was.
    fs::path big = dir / "big.xin";
    write_text(big, "[a]\nk=1\n");
    // One byte over the limit is the smallest size refused. Growing the file leaves "[a]" and
    // "k=1" at its start, so a reader that ignored the limit would return "1" below instead of
    // "dflt".
    fs::resize_file(big, platform::ini::kMaxIniFileBytes + 1);
    IniFile ini(big);
    EXPECT_FALSE(ini.load().has_value());
    EXPECT_EQ(ini.get_string("a", "k", "dflt"), "dflt");
    EXPECT_EQ(ini.set("a", "k", "2"), IniResult::kUnreadable);
    EXPECT_EQ(fs::file_size(big), platform::ini::kMaxIniFileBytes + 1);
}

// A file the user made read-only keeps its bytes and its inode, even for a
// process that could replace it (root); the first edit that would change it
// says so in one line, later ones say nothing more. Made writable again, it
// is replaced atomically as before.
TEST(IniFile, AReadOnlyFileIsLeftAsItIsAndSaidSoOnce) {
    TempDir dir;
    const fs::path path = dir / "user.xin";
    const std::string text = "[Lan]\r\nisfirst=0\r\n";
    write_text(path, text);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    IniFile ini(path);

    // Capturing starts before the first refused edit, since that is the one that prints the line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ini.set("Lan", "type", "1"), IniResult::kReadOnly);
    EXPECT_EQ(ini.set("Lan", "isfirst", "1"), IniResult::kReadOnly);
    EXPECT_EQ(ini.remove_section("Lan"), IniResult::kReadOnly);
    // A second object on the same path is refused too but adds no line, so the notice is not
    // counted per IniFile object.
    EXPECT_EQ(IniFile(path).set("Lan", "type", "2"), IniResult::kReadOnly);
    // The value is already "0", so no write is needed and the call succeeds even though the file
    // is read-only.
    EXPECT_EQ(ini.set("Lan", "isfirst", "0"), IniResult::kOk) << "nothing to change";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("user.xin is read-only"), std::string::npos) << said;

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(mode_of(path), 0444u);
    EXPECT_EQ(read_text(path), text);
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"user.xin"});

    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(ini.set("Lan", "isfirst", "1"), IniResult::kOk);
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The old file still exists while its successor is written, so the two cannot share an inode
    // number; an edit in place would have kept it.
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a new file";
    EXPECT_EQ(read_text(path), "[Lan]\r\nisfirst=1\r\n");
}

// Written as it is, this value would end the line for k and open a section of its own, so a line
// break in a value is refused before the file is touched.
TEST(IniFile, RefusedValuesLeaveTheFileAlone) {
    TempDir dir;
    write_text(dir / "a.xin", "[a]\nk=1\n");
    IniFile ini(dir / "a.xin");
    EXPECT_EQ(ini.set("a", "k", "x\n[injected]\nk=2"), IniResult::kInvalidArgument);
    EXPECT_EQ(read_text(ini.path()), "[a]\nk=1\n");
}

TEST(IniFile, AWriteToAMissingFolderFailsCleanly) {
    TempDir dir;
    EXPECT_EQ(IniFile(dir / "no" / "such.xin").set("a", "k", "1"), IniResult::kWriteFailed);
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(IniFile, UpdateAppliesSeveralEditsInOneWrite) {
    TempDir dir;
    IniFile ini(dir / "KVTimeInfo.xin");
    // The callback edits a document in memory, and its return value decides whether the result is
    // written. "mon" is set after [KVTimeInfo] exists yet lands under [nowTime], because a key
    // joins its own section and not the end of the file.
    ASSERT_EQ(ini.update([](platform::ini::IniDocument& doc) {
        return doc.set("nowTime", "year", "2024") && doc.set("KVTimeInfo", "nowTime", "1000") &&
               doc.set("nowTime", "mon", "5");
    }),
              IniResult::kOk);
    EXPECT_EQ(read_text(ini.path()),
              "[nowTime]\r\nyear=2024\r\nmon=5\r\n[KVTimeInfo]\r\nnowTime=1000\r\n");
    EXPECT_EQ(ini.update([](platform::ini::IniDocument& doc) {
        // This edit succeeds in memory; returning false afterwards discards it, so the file keeps
        // 2024.
        doc.set("nowTime", "year", "1999");
        return false;
    }),
              IniResult::kInvalidArgument);
    EXPECT_EQ(ini.get_string("nowTime", "year"), "2024") << "an abandoned edit writes nothing";
}

// Six threads add 40 keys each, 240 in all. If the lock covered just the replacing and not the
// reading before it, two writers could start from the same old text and the later one would drop
// the other's key.
TEST(IniFile, ConcurrentWritersLoseNoKeyAndReadersNeverSeeAPartialFile) {
    TempDir dir;
    IniFile ini(dir / "shared.xin");
    ASSERT_EQ(ini.set("keep", "sentinel", "1"), IniResult::kOk);
    constexpr int kThreads = 6;
    constexpr int kKeysEach = 40;
    std::atomic<bool> writing{true};
    std::atomic<int> torn_reads{0};
    std::thread reader([&] {
        while (writing.load()) {
            // The sentinel is written before the threads start and no writer touches it, so any
            // other answer means that the reader met a missing or partial file.
            if (IniFile(ini.path()).get_string("keep", "sentinel") != "1") ++torn_reads;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the thread runs; the objects
        // captured by reference outlive the joins below.
        writers.emplace_back([&, t] {
            // Each thread has its own IniFile object: the lock is per path.
            IniFile mine(dir / "shared.xin");
            for (int k = 0; k < kKeysEach; ++k) {
                // Three threads share each of the sections T0 and T1, so writers also compete
                // inside one section, while the thread number in the key keeps their keys apart.
                std::string section = "T" + std::to_string(t % 2);
                EXPECT_EQ(mine.set(section, "k" + std::to_string(t) + "_" + std::to_string(k),
                                   std::to_string(k)),
                          IniResult::kOk);
            }
        });
    }
    for (auto& w : writers)
        w.join();
    // The flag drops after all writers are joined, so the reader covers the whole writing phase;
    // joining it next makes the count final before it is checked.
    writing = false;
    reader.join();
    EXPECT_EQ(torn_reads.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeysEach; ++k) {
            EXPECT_EQ(ini.get_string("T" + std::to_string(t % 2),
                                     "k" + std::to_string(t) + "_" + std::to_string(k)),
                      std::to_string(k));
        }
    }
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"shared.xin"});
}

}  // namespace
