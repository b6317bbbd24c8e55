// The per-device login file: one section per account and device, the
// password kept protected, older clear passwords still read, and no section
// for a hostile serial number.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "corvane/account/login_file.h"
#include "platform/base/ini.h"
#include "platform/base/protect.h"
#include "tests/support/files.h"

namespace {

using corvane::account::LoginFile;

class LoginFileTest : public testing::Test {
protected:
    // Both variables must be set before a LoginFile is built without a path, since it then places
    // its file in the data folder.
    void SetUp() override {
        ::setenv("CORVANE_CONFIG_DIR", (dir_ / "config").c_str(), 1);
        ::setenv("CORVANE_DATA_DIR", (dir_ / "data").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("CORVANE_CONFIG_DIR");
        ::unsetenv("CORVANE_DATA_DIR");
    }

    // Searching resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    test_support::TempDir dir_;
};

TEST_F(LoginFileTest, SavingTwiceKeepsOneSectionWithTheLaterPassword) {
    const LoginFile file;  // in the data folder
    // The test never creates the data folder, so the first save has to make it; the mode checks at
    // the end cover the folder as well as the file.
    ASSERT_TRUE(file.SaveDeviceLogin("u1", "SN1", "admin", "first"));
    ASSERT_TRUE(file.SaveDeviceLogin("u1", "SN1", "admin", "second pass"));
    ASSERT_EQ(file.path(), dir_ / "data" / "logininf.xin");

    const std::string text = test_support::read_text(file.path());
    EXPECT_EQ(count(text, "[u1:SN1]"), 1u) << text;
    // Searching for one word of the password also catches a value that was only partly changed or
    // quoted.
    EXPECT_EQ(text.find("second"), std::string::npos) << "the password is stored in the clear";
    // Reads the raw value past LoginFile, which would hand back the opened password. The stored
    // form must be upper-case hex that unprotect_hex turns into the later password.
    const std::string stored = platform::ini::IniFile(file.path()).get_string("u1:SN1", "userpwd");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stored;
    EXPECT_EQ(platform::protect::unprotect_hex(stored), "second pass");

    const auto login = file.ReadDeviceLogin("u1", "SN1");
    EXPECT_EQ(login.user, "admin");
    EXPECT_EQ(login.password, "second pass");

    struct stat st {};
    ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: the owner alone
    // may read and write the file, and below, enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir_ / "data").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LoginFileTest, AccountsAndDevicesHaveTheirOwnSections) {
    const LoginFile file(dir_ / "logininf.xin");
    ASSERT_TRUE(file.SaveDeviceLogin("u1", "SN1", "admin", "p1"));
    ASSERT_TRUE(file.SaveDeviceLogin("u2", "SN1", "admin", "p2"));
    ASSERT_TRUE(file.SaveDeviceLogin("u1", "SN2", "admin", "p3"));
    EXPECT_EQ(file.ReadDeviceLogin("u1", "SN1").password, "p1");
    EXPECT_EQ(file.ReadDeviceLogin("u2", "SN1").password, "p2");
    EXPECT_EQ(file.ReadDeviceLogin("u1", "SN2").password, "p3");
    // A pair that was never saved reads as empty strings, even though u1 and u2 have sections for
    // the same serial.
    const auto missing = file.ReadDeviceLogin("u3", "SN1");
    EXPECT_EQ(missing.user, "");
    EXPECT_EQ(missing.password, "");
}

TEST_F(LoginFileTest, AClearPasswordOfAnOlderFileReadsUnchanged) {
    const LoginFile file(dir_ / "logininf.xin");
    // Written by hand, because SaveDeviceLogin would protect the password. Reading must return a
    // value that is not in protected form as it stands.
    test_support::write_text(file.path(), "[u1:SN1]\r\nusername=admin\r\nuserpwd=plain\r\n");
    EXPECT_EQ(file.ReadDeviceLogin("u1", "SN1").password, "plain");
    EXPECT_EQ(file.ReadDeviceLogin("u1", "SN1").user, "admin");
}

TEST_F(LoginFileTest, AHostileSerialGetsNoSection) {
    const LoginFile file(dir_ / "logininf.xin");
    ASSERT_TRUE(file.SaveDeviceLogin("u1", "SN1", "admin", "good"));
    const std::string before = test_support::read_text(file.path());
    // Written raw, the first serial would close its header and open a section for SN2, and the
    // last would add a userpwd line. Each must fail on saving and read back an empty password.
    for (const char* sn : {"SN1]\r\n[u1:SN2", "x]y", "../SN1", "a/b", "", "a\nuserpwd=x"}) {
        EXPECT_FALSE(file.SaveDeviceLogin("u1", sn, "admin", "evil")) << sn;
        EXPECT_EQ(file.ReadDeviceLogin("u1", sn).password, "") << sn;
    }
    EXPECT_FALSE(file.SaveDeviceLogin("u]1", "SN1", "admin", "evil"));
    // The user name is checked too, since a newline in it would start a second userpwd line within
    // a valid section.
    EXPECT_FALSE(file.SaveDeviceLogin("u1", "SN1", "admin\nuserpwd=x", "evil"));
    // Comparing the whole text shows that the refused saves changed nothing, not even an unrelated
    // section.
    EXPECT_EQ(test_support::read_text(file.path()), before);
    EXPECT_EQ(file.ReadDeviceLogin("u1", "SN1").password, "good");
}

}  // namespace
