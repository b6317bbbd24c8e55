/*
 * Pins down the C-style profile functions, which read and write INI files with the buffer rules of
 * the Windows calls they mirror. Callers pass a buffer and its size and get back a count without
 * the closing NUL; a null section or key asks for a list, and a null value or key on writing asks
 * for a deletion. The fixture supplies one small file, and tables run through the sizes around
 * each cut-off. Buffers are filled with '#' beforehand so that bytes left untouched can be told
 * from bytes written.
 */
#include "platform/base/ini_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/temp_env.h"

namespace {

using namespace platform::ini;
using test_support::read_text;
using test_support::UserDirs;
using test_support::write_text;

// The bytes a call left in the buffer, up to `count`.
std::string bytes(const std::vector<char>& buf, size_t count) {
    // The explicit length keeps embedded NULs, which separate the entries of a list; building from
    // the pointer alone would stop at the first one.
    return std::string(buf.data(), count);
}

// Each test starts with p.xin in a data folder of its own, which is where the relative Windows
// name in file_ leads. The sections have names of one, two and three letters so that list sizes
// are easy to count; [a] also holds a line without '=' and a comment, and the other two are empty.
class Profile : public testing::Test {
protected:
    void SetUp() override {
        write_text(dirs_.data() / "p.xin",
                   "[a]\r\nvalue=abcdef\r\nk2=2\r\nbare\r\n;c=1\r\n[bb]\r\n[ccc]\r\n");
    }
    UserDirs dirs_;
    const char* file_ = ".\\p.xin";
};

struct ValueCase {
    const char* key;
    const char* default_value;
    uint32_t size;
    uint32_t result;
    std::string content;  // the buffer's first result + 1 bytes
};

// One byte of the size goes to the NUL: "abcdef" needs 7, so size 6 yields "abcde" and the result
// 5. A default is cut the same way after losing its trailing blanks. An empty key is looked up
// like any other name and does not ask for a list.
const ValueCase kValueCases[] = {ValueCase{"value", "", 0, 0, "#"},  // nothing copied
                                 ValueCase{"value", "", 1, 0, std::string("\0", 1)},
                                 ValueCase{"value", "", 2, 1, std::string("a\0", 2)},
                                 ValueCase{"value", "", 6, 5, std::string("abcde\0", 6)},
                                 ValueCase{"value", "", 7, 6, std::string("abcdef\0", 7)},
                                 ValueCase{"VALUE", "", 64, 6, std::string("abcdef\0", 7)},
                                 ValueCase{"missing", "dflt", 64, 4, std::string("dflt\0", 5)},
                                 ValueCase{"missing", "dflt  ", 64, 4, std::string("dflt\0", 5)},
                                 ValueCase{"missing", "dflt", 3, 2, std::string("df\0", 3)},
                                 ValueCase{"missing", nullptr, 64, 0, std::string("\0", 1)},
                                 ValueCase{"", "d", 64, 1, std::string("d\0", 2)},
                                 ValueCase{"bare", "d", 64, 1, std::string("d\0", 2)}};

// The section is asked for as "A" although the file has [a], so each row also relies on names
// ignoring case.
TEST_F(Profile, ValuesAreCopiedAndCutAsWindows) {
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(testing::Message() << (c.key ? c.key : "(null)") << " size " << c.size);
        std::vector<char> buf(64, '#');
        EXPECT_EQ(
            get_private_profile_string("A", c.key, c.default_value, buf.data(), c.size, file_),
            c.result);
        // With size 0 not even a NUL may be written, so the first byte is checked to be '#' still.
        // Otherwise the NUL after the result is compared as well.
        EXPECT_EQ(bytes(buf, c.size ? c.result + 1 : 1), c.content);
    }
}

// The content may be shorter than the size, because the bytes behind the closing NULs are not
// compared.
struct ListCase {
    const char* section;  // nullptr: section names
    uint32_t size;
    uint32_t result;
    std::string content;
};

// A cut list returns size - 2 when the cut falls inside a name, leaving room for two NULs. Sizes
// 10 and 11 leave the same bytes, yet 10 counts as cut and returns 8, while 11 holds the full list
// and returns 9.
const ListCase kListCases[] = {
    // Section names "a", "bb", "ccc": 9 bytes and the closing NUL.
    ListCase{nullptr, 64, 9, std::string("a\0bb\0ccc\0\0", 10)},
    ListCase{nullptr, 11, 9, std::string("a\0bb\0ccc\0\0", 10)},
    ListCase{nullptr, 10, 8, std::string("a\0bb\0ccc\0\0", 10)},
    ListCase{nullptr, 8, 6, std::string("a\0bb\0c\0\0", 8)},
    ListCase{nullptr, 4, 2, std::string("a\0\0", 3)},
    ListCase{nullptr, 2, 0, std::string("\0\0", 2)}, ListCase{nullptr, 1, 0, std::string("\0", 1)},
    // Keys of [a]: lines without '=' and comments are no keys.
    ListCase{"a", 64, 9, std::string("value\0k2\0\0", 10)},
    // A string starts only with more than two bytes left.
    ListCase{"a", 8, 6, std::string("value\0\0", 7)},
    ListCase{"a", 9, 7, std::string("value\0k\0\0", 9)},
    // A section without keys, or none, gives the default.
    ListCase{"bb", 64, 0, std::string("\0\0", 2)}, ListCase{"zz", 64, 0, std::string("\0\0", 2)}};

TEST_F(Profile, ListsAreFilledAsWindowsFillsThem) {
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(testing::Message()
                     << (c.section ? c.section : "(sections)") << " size " << c.size);
        std::vector<char> buf(64, '#');
        EXPECT_EQ(get_private_profile_string(c.section, nullptr, "", buf.data(), c.size, file_),
                  c.result);
        EXPECT_EQ(bytes(buf, c.content.size()), c.content);
    }
}

// A default given in place of a list is closed with two NULs, so a caller walking the list finds
// its end; the result counts just the 4 letters.
TEST_F(Profile, KeyListOfAMissingSectionIsTheDefault) {
    std::vector<char> buf(16, '#');
    EXPECT_EQ(get_private_profile_string("zz", nullptr, "none", buf.data(), 16, file_), 4u);
    EXPECT_EQ(bytes(buf, 6), std::string("none\0\0", 6));
}

// Unlike the key list, this form keeps the line without '=' and drops just the comment. The count
// is 13 + 5 + 5 = 23 with one NUL per line, and the closing NUL is extra. With 10 bytes, 8
// characters fit before the two NULs.
TEST_F(Profile, SectionListsKeyValueLines) {
    std::vector<char> buf(64, '#');
    EXPECT_EQ(get_private_profile_section("A", buf.data(), 64, file_), 23u);
    EXPECT_EQ(bytes(buf, 24), std::string("value=abcdef\0k2=2\0bare\0\0", 24));
    EXPECT_EQ(get_private_profile_section("A", buf.data(), 10, file_), 8u);
    EXPECT_EQ(bytes(buf, 10), std::string("value=ab\0\0", 10));
}

TEST_F(Profile, SectionNamesFunctionMatchesTheNullSectionForm) {
    std::vector<char> a(64, '#'), b(64, '#');
    for (uint32_t size : {1u, 2u, 4u, 8u, 10u, 11u, 64u}) {
        // Both buffers are refilled for each size, since the whole 64 bytes are compared and
        // leftovers of a former round would hide a byte written too far.
        std::fill(a.begin(), a.end(), '#');
        std::fill(b.begin(), b.end(), '#');
        EXPECT_EQ(get_private_profile_section_names(a.data(), size, file_),
                  get_private_profile_string(nullptr, nullptr, "", b.data(), size, file_));
        EXPECT_EQ(a, b) << size;
    }
}

TEST_F(Profile, MissingFileGivesDefaultsAndEmptyLists) {
    std::vector<char> buf(16, '#');
    EXPECT_EQ(get_private_profile_string("a", "k", "d", buf.data(), 16, ".\\none.xin"), 1u);
    EXPECT_EQ(get_private_profile_section_names(buf.data(), 16, ".\\none.xin"), 0u);
    EXPECT_EQ(bytes(buf, 2), std::string("\0\0", 2));
    EXPECT_EQ(get_private_profile_int("Lan", "isfirst", 100, ".\\none.xin"), 100);
}

// A 0x prefix is read as hexadecimal, so "0x10" gives 16, and "12abc" stops at the letter and
// gives 12. A null key cannot name a list here, so it gives the default.
TEST_F(Profile, IntReadsThroughTheFile) {
    write_text(dirs_.data() / "n.xin", "[s]\nhex=0x10\nneg=-3\nword=12abc\nempty=\n");
    EXPECT_EQ(get_private_profile_int("s", "hex", 0, ".\\n.xin"), 16);
    EXPECT_EQ(get_private_profile_int("s", "neg", 0, ".\\n.xin"), -3);
    EXPECT_EQ(get_private_profile_int("S", "WORD", 0, ".\\n.xin"), 12);
    EXPECT_EQ(get_private_profile_int("s", "empty", 100, ".\\n.xin"), 100);
    EXPECT_EQ(get_private_profile_int("s", nullptr, 7, ".\\n.xin"), 7);
}

TEST_F(Profile, WriteDeletesKeysWithNullValueAndSectionsWithNullKey) {
    const char* f = ".\\w.xin";
    ASSERT_TRUE(write_private_profile_string("user:SN1", "username", "admin", f));
    ASSERT_TRUE(write_private_profile_string("user:SN1", "userpwd", "AB12", f));
    // This name differs from the first in one punctuation mark. It has to stay a section of its
    // own, which the deletions below show by leaving it in place.
    ASSERT_TRUE(write_private_profile_string("user&SN1", "P2P", "1", f));
    EXPECT_EQ(read_text(dirs_.data() / "w.xin"),
              "[user:SN1]\r\nusername=admin\r\nuserpwd=AB12\r\n[user&SN1]\r\nP2P=1\r\n");

    // Deleting finds section and key whatever their case, and the header that stays keeps its old
    // spelling.
    ASSERT_TRUE(write_private_profile_string("USER:sn1", "USERNAME", nullptr, f));
    EXPECT_EQ(read_text(dirs_.data() / "w.xin"),
              "[user:SN1]\r\nuserpwd=AB12\r\n[user&SN1]\r\nP2P=1\r\n");
    ASSERT_TRUE(write_private_profile_string("user:SN1", nullptr, nullptr, f));
    EXPECT_EQ(read_text(dirs_.data() / "w.xin"), "[user&SN1]\r\nP2P=1\r\n");

    // Deleting what is not there counts as success, whereas a missing section name, a missing file
    // name or a line break in the value is refused.
    EXPECT_TRUE(write_private_profile_string("gone", "k", nullptr, f)) << "nothing to delete";
    EXPECT_FALSE(write_private_profile_string(nullptr, "k", "v", f));
    EXPECT_FALSE(write_private_profile_string("s", "k", "v", nullptr));
    EXPECT_FALSE(write_private_profile_string("s", "k", "two\nlines", f));
}

// Three spellings of the name reach one file: the second call adds to the [Info] of the first, and
// the third adds a section behind it.
TEST_F(Profile, WindowsNamesLandInTheDataFolder) {
    ASSERT_TRUE(write_private_profile_string("Info", "TUPATH", "C:\\Snapshot", ".\\info.xin"));
    ASSERT_TRUE(write_private_profile_string("Info", "RECORDPATH", "C:\\Record", "info.xin"));
    ASSERT_TRUE(write_private_profile_string("Lan", "type", "1", "./info.xin"));
    EXPECT_EQ(read_text(dirs_.data() / "info.xin"),
              "[Info]\r\nTUPATH=C:\\Snapshot\r\nRECORDPATH=C:\\Record\r\n[Lan]\r\ntype=1\r\n");
    std::vector<char> buf(100);
    EXPECT_EQ(get_private_profile_string("Info", "TUPATH", "", buf.data(), 100,
                                         (dirs_.data() / "info.xin").c_str()),
              11u)
        << "an absolute path is used as it is";
}

}  // namespace
