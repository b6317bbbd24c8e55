// The language table against language files a test writes: the choice of
// the file, the lookup with its fallback and cut, and the cache that must
// notice a changed file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"
#include "tests/support/files.h"

namespace {

using corvane::lang::CurrentLanguageFile;
using corvane::lang::GetLangTextUtf8;
using corvane::lang::InitLanguage;
using corvane::lang::LangTextFrom;
using test_support::write_text;

// Points the three CORVANE_* folder variables at subfolders of this test's own dir_. The chosen
// language file and the environment outlive a single test, so SetUp starts from a cleared choice
// and TearDown undoes both. The skin folder is not reset here; a test that sets it has to deal
// with that itself.
class LangTable : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"data", "config", "res/Language"})
            std::filesystem::create_directories(dir_ / folder);
        ::setenv("CORVANE_DATA_DIR", (dir_ / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_ / "config").c_str(), 1);
        ::setenv("CORVANE_RESOURCE_DIR", (dir_ / "res").c_str(), 1);
        corvane::lang::SetLanguageFile({});
    }
    void TearDown() override {
        corvane::lang::SetLanguageFile({});
        ::unsetenv("CORVANE_DATA_DIR");
        ::unsetenv("CORVANE_CONFIG_DIR");
        ::unsetenv("CORVANE_RESOURCE_DIR");
    }
    std::filesystem::path language(const std::string& name) const {
        return dir_ / "res" / "Language" / (name + ".lang");
    }
    // Puts the body under the [String] section, where lookups find their keys. Each line of the
    // body brings its own line ending.
    void write_language(const std::string& name, const std::string& body) const {
        write_text(language(name), "[String]\r\n" + body);
    }
    // Takes the whole line rather than a number, so a case can also write a key other than type.
    void set_lan_type(const std::string& line) const {
        write_text(dir_ / "data" / "user.xin", "[Lan]\r\n" + line + "\r\n");
    }

    test_support::TempDir dir_;
};

// Runs without InitLanguage, on the cleared choice SetUp leaves. The cut is at the first dot, so
// "A.b.c" keeps "b.c", and a key ending in its dot gives empty text.
TEST_F(LangTable, BeforeAChoiceEveryKeyFallsBackToTheTextAfterItsFirstDot) {
    EXPECT_EQ(GetLangTextUtf8("LoginDlg.Login"), "Login");
    EXPECT_EQ(GetLangTextUtf8("NoDotAtAll"), "NoDotAtAll");
    EXPECT_EQ(GetLangTextUtf8("A.b.c"), "b.c");
    EXPECT_EQ(GetLangTextUtf8("Trailing."), "");
}

TEST_F(LangTable, LanTypeChoosesTheFile) {
    struct Case {
        const char* user_xin_line;  // nullptr: no user.xin
        const char* expected;
    };
    const Case cases[] = {
        {"type=1", "SimpEnglish"},  {"type=0", "SimpChinese"}, {"type=2", "SimpChinese"},
        {"other=1", "SimpChinese"}, {nullptr, "SimpChinese"},
    };
    for (const Case& c : cases) {
        // Keeps the previous case's line from deciding this one, and gives the nullptr case its
        // missing file. Removing a file that is not there is no error, so the first pass is fine
        // too.
        std::filesystem::remove(dir_ / "data" / "user.xin");
        if (c.user_xin_line) set_lan_type(c.user_xin_line);
        InitLanguage();
        // No .lang file exists in this test: the choice is a path and does not depend on the file
        // being there.
        EXPECT_EQ(CurrentLanguageFile(), language(c.expected))
            << (c.user_xin_line ? c.user_xin_line : "no user.xin");
    }
}

TEST_F(LangTable, OverrideFileWinsOverLanTypeAndMissingFileFallsBack) {
    set_lan_type("type=1");
    // The override file carries the name of the language that type picks: type=1 gives
    // SimpEnglish, whose Solution then leads to Nordic.lang.
    write_text(dir_ / "config" / "SimpEnglish.langConfig.ini", "[themes]\nSolution=Nordic\n");
    InitLanguage();
    EXPECT_EQ(CurrentLanguageFile(), language("Nordic"));
    EXPECT_EQ(GetLangTextUtf8("LoginDlg.Login"), "Login");  // no Nordic.lang
    // The file appears after InitLanguage, and the next lookup must find it without a second call,
    // so an earlier failed read must not stick.
    write_language("Nordic", "LoginDlg.Login=Logg inn\r\n");
    EXPECT_EQ(GetLangTextUtf8("LoginDlg.Login"), "Logg inn");

    // A name that would leave the language folder is not taken.
    write_text(dir_ / "config" / "SimpEnglish.langConfig.ini", "[themes]\nSolution=../../x\n");
    // Joined as it stands, the name would give res/Language/../../x.lang, which is x.lang directly
    // in dir_.
    InitLanguage();
    EXPECT_EQ(CurrentLanguageFile(), language("SimpEnglish"));
    // An empty Solution is no override.
    write_text(dir_ / "config" / "SimpEnglish.langConfig.ini", "[themes]\nSolution=\n");
    InitLanguage();
    EXPECT_EQ(CurrentLanguageFile(), language("SimpEnglish"));
}

TEST_F(LangTable, LookupRules) {
    const std::string long_ascii(400, 'x');
    // 150 three-byte characters: 450 bytes; 99 of them fit in 299 bytes.
    std::string long_chinese;
    for (int i = 0; i < 150; ++i)
        long_chinese += "\xE4\xB8\xAD";
    write_language("SimpChinese",
                   "LoginDlg.Login=\xE7\x99\xBB\xE5\xBD\x95\r\n"
                   "LoginDlg.Empty=\r\n"
                   "Long.Ascii=" +
                       long_ascii +
                       "\r\n"
                       "Long.Chinese=" +
                       long_chinese + "\r\n");
    write_text(language("Other"), "[Elsewhere]\r\nLoginDlg.Register=wrong section\r\n");
    InitLanguage();
    EXPECT_EQ(GetLangTextUtf8("LoginDlg.Login"), "\xE7\x99\xBB\xE5\xBD\x95");
    EXPECT_EQ(GetLangTextUtf8("LOGINDLG.Login"),
              "\xE7\x99\xBB\xE5\xBD\x95");  // sections ignore case
    // A key with an empty value is treated like a missing one.
    EXPECT_EQ(GetLangTextUtf8("LoginDlg.Empty"), "Empty");
    EXPECT_EQ(GetLangTextUtf8("LoginDlg.Missing"), "Missing");
    EXPECT_EQ(GetLangTextUtf8("Long.Ascii"), std::string(299, 'x'));
    // A plain cut at 299 bytes would keep two bytes of the hundredth character (297 + 2) and break
    // the UTF-8, so the text ends at 297.
    EXPECT_EQ(GetLangTextUtf8("Long.Chinese"), long_chinese.substr(0, 99 * 3));
    // The key is in the file, but under [Elsewhere], so it counts as missing.
    EXPECT_EQ(LangTextFrom(language("Other"), "LoginDlg.Register"), "Register");
    EXPECT_EQ(corvane::lang::GetLangText("LoginDlg.Login"),
              QString::fromUtf8("\xE7\x99\xBB\xE5\xBD\x95"));
}

TEST_F(LangTable, AChangedFileIsReadAgain) {
    write_language("SimpChinese", "Main.Title=first\r\n");
    InitLanguage();
    // This lookup fills the cache; without it the checks below would not show that a stale entry
    // is dropped.
    ASSERT_EQ(GetLangTextUtf8("Main.Title"), "first");
    // Same size and the same modification time as before: only the cache's
    // other marks (here the inode of the file that replaces it) tell it apart.
    const auto old_time = std::filesystem::last_write_time(language("SimpChinese"));
    // "later" is as long as "first", so the sizes match. Both files exist until the rename, so
    // their inodes must differ.
    write_text(dir_ / "res" / "Language" / "next.tmp", "[String]\r\nMain.Title=later\r\n");
    std::filesystem::last_write_time(dir_ / "res" / "Language" / "next.tmp", old_time);
    std::filesystem::rename(dir_ / "res" / "Language" / "next.tmp", language("SimpChinese"));
    EXPECT_EQ(GetLangTextUtf8("Main.Title"), "later");
    // Rewritten in place with a new time.
    write_language("SimpChinese", "Main.Title=third text\r\n");
    // Setting the time explicitly makes it differ from the cached one however coarse the file
    // system's clock is.
    std::filesystem::last_write_time(language("SimpChinese"), old_time + std::chrono::seconds(5));
    EXPECT_EQ(GetLangTextUtf8("Main.Title"), "third text");
    std::filesystem::remove(language("SimpChinese"));
    EXPECT_EQ(GetLangTextUtf8("Main.Title"), "Title");
}

// A link looping on itself where the language's own bitmap would be: the
// shared bitmap is used, nothing is thrown.
TEST_F(LangTable, ALoopingLinkForALanguagesBitmapFallsBack) {
    corvane::lang::SetSkinDir(corvane::lang::kChineseSkinDir);
    std::filesystem::create_directories(dir_ / "res" / "bitmaps" / "cn");
    // A relative target is resolved from the link's own folder, so cn/7.png names itself.
    std::filesystem::create_symlink("7.png", dir_ / "res" / "bitmaps" / "cn" / "7.png");
    EXPECT_EQ(corvane::lang::ProgramBitmapPath(7), dir_ / "res" / "bitmaps" / "7.png");
}

TEST_F(LangTable, SkinFolderFollowsTheLanguage) {
    EXPECT_EQ(corvane::lang::SkinDirFor(1), "skin\\en");
    EXPECT_EQ(corvane::lang::SkinDirFor(0), "skin\\cn");
    EXPECT_EQ(corvane::lang::SkinDirFor(2), "skin\\cn");
    // The backslashes must become separators and a leading one must go: joining an absolute path
    // would discard the folder before it.
    corvane::lang::SetSkinDir("skin\\en");
    EXPECT_EQ(corvane::lang::SkinImagePath("\\login\\sure.png"),
              dir_ / "res/skin/en/login/sure.png");
    EXPECT_EQ(corvane::lang::SkinImagePath("DownPic\\a.png"), dir_ / "res/skin/en/DownPic/a.png");
    // The fixture leaves the skin folder alone, so the English one would otherwise carry over into
    // later tests in this process.
    corvane::lang::SetSkinDir(corvane::lang::kChineseSkinDir);
}

}  // namespace
