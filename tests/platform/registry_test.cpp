/*
 * Checks typed values kept under the OCX key of a text file in the user's config folder. Values
 * written through one RegistryKey are read back through that key, through a second one or as raw
 * file text, and one test writes the file by hand first. Getters return an empty optional for a
 * missing value, and also for a wrong type, malformed text or a string over the caller's limit, so
 * a caller has one fallback path.
 */
#include "platform/base/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/temp_env.h"

namespace {

using namespace platform::registry;
using test_support::read_text;
using test_support::UserDirs;
using test_support::write_text;

class Registry : public testing::Test {
protected:
    // Constructed before the test body, so a key opened there already sees the redirected config
    // folder.
    UserDirs dirs_;
};

TEST_F(Registry, MissingValuesLeaveTheDefaultToTheCaller) {
    RegistryKey key = RegistryKey::ocx();
    EXPECT_EQ(key.type_of("VideoDir"), ValueType::kNone);
    EXPECT_EQ(key.get_string("VideoDir").value_or("C:\\Record\\"), "C:\\Record\\");
    EXPECT_EQ(key.get_dword("RecordDuration").value_or(15), 15u);
}

TEST_F(Registry, TypedValuesPersistInTheUsersConfigFolder) {
    {
        RegistryKey key = RegistryKey::ocx();
        ASSERT_TRUE(key.set_string("VideoDir", "C:\\My Videos\\"));
        // These GBK bytes are not valid UTF-8, so the store has to keep strings as raw bytes.
        ASSERT_TRUE(key.set_string("PictureDir", "\xD6\xD0\\"));
        ASSERT_TRUE(key.set_dword("RecordDuration", 30));
    }
    // The first key is gone by now, so the values must come from what it stored.
    RegistryKey again = RegistryKey::ocx();
    // Value names match without regard to case.
    EXPECT_EQ(again.get_string("VIDEODIR"), "C:\\My Videos\\");
    EXPECT_EQ(again.get_string("PictureDir"), "\xD6\xD0\\");
    EXPECT_EQ(again.get_dword("RecordDuration"), 30u);
    // The number is written as eight hex digits: 30 becomes 0000001e.
    EXPECT_EQ(read_text(dirs_.config() / kRegistryFileName),
              "[Software\\ZEP\\OCX]\r\nVideoDir=sz:C:\\My Videos\\\r\nPictureDir=sz:\xD6\xD0\\\r\n"
              "RecordDuration=dword:0000001e\r\n");
}

TEST_F(Registry, AValueOfTheOtherTypeReadsAsMissing) {
    RegistryKey key = RegistryKey::ocx();
    ASSERT_TRUE(key.set_string("RecordDuration", "30"));
    ASSERT_TRUE(key.set_dword("VideoDir", 1));
    EXPECT_EQ(key.type_of("RecordDuration"), ValueType::kString);
    EXPECT_EQ(key.type_of("VideoDir"), ValueType::kDword);
    EXPECT_FALSE(key.get_dword("RecordDuration"));
    EXPECT_FALSE(key.get_string("VideoDir"));
}

TEST_F(Registry, AStringTooLongForTheCallersBufferReadsAsMissing) {
    RegistryKey key = RegistryKey::ocx();
    ASSERT_TRUE(key.set_string("VideoDir", std::string(299, 'v')));
    // The limit counts the terminating NUL: 299 + 1 fits in 300, while 300 + 1 below does not.
    EXPECT_TRUE(key.get_string("VideoDir", 300)) << "299 bytes and the NUL fit in 300";
    ASSERT_TRUE(key.set_string("VideoDir", std::string(300, 'v')));
    EXPECT_FALSE(key.get_string("VideoDir", 300));
    EXPECT_TRUE(key.get_string("VideoDir"));
}

TEST_F(Registry, MalformedStoredValuesReadAsMissing) {
    std::filesystem::create_directories(dirs_.config());
    // Three kinds of damage: digits that are not hex, no type tag, and nine digits where 32 bits
    // hold eight.
    write_text(dirs_.config() / kRegistryFileName,
               "[Software\\ZEP\\OCX]\nRecordDuration=dword:xyz\nVideoDir=C:\\no-tag\n"
               "PictureDir=dword:123456789\n");
    RegistryKey key = RegistryKey::ocx();
    EXPECT_EQ(key.type_of("RecordDuration"), ValueType::kNone);
    EXPECT_FALSE(key.get_dword("RecordDuration"));
    EXPECT_FALSE(key.get_string("VideoDir"));
    EXPECT_FALSE(key.get_dword("PictureDir"));
}

TEST_F(Registry, RemoveAndRefusedValues) {
    RegistryKey key = RegistryKey::ocx();
    // A stored zero must stay distinct from a missing value.
    ASSERT_TRUE(key.set_dword("RecordDuration", 0));
    EXPECT_EQ(key.get_dword("RecordDuration"), 0u);
    EXPECT_TRUE(key.remove("RecordDuration"));
    EXPECT_FALSE(key.get_dword("RecordDuration"));
    // Each value occupies one line of the file, so a line break inside it is refused.
    EXPECT_FALSE(key.set_string("VideoDir", "two\nlines"));
}

}  // namespace
