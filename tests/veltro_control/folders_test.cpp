// The control's folders and alarm-recording length in the registry
// stand-in, the folder members, and the texts of its own windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control_fixture.h"
#include "platform/base/registry.h"
#include "tests/support/files.h"
#include "veltro/control/control_folders.h"
#include "veltro/control/language_text.h"
#include "veltro/veltro.h"

namespace {

namespace fs = std::filesystem;
using platform::registry::RegistryKey;
using veltro_control_test::ControlFolders;
using veltro_control_test::ControlTest;

// The control's folder functions answer with a trailing slash, which a filesystem path joined with
// / lacks, so each expected folder goes through here: home() / "Record" becomes ".../Record/". A
// path that already ends in a slash would get a second one.
std::string slash(const fs::path& folder) {
    return folder.string() + "/";
}

TEST_F(ControlFolders, WithoutValuesTheFoldersAreUnderHomeAndAreCreated) {
    // Looked at before the first call, so that the directory found afterwards must have been made
    // by VideoDir() and not by the fixture.
    EXPECT_FALSE(fs::exists(home() / "Record"));
    EXPECT_EQ(veltro::control::VideoDir(), slash(home() / "Record"));
    EXPECT_TRUE(fs::is_directory(home() / "Record"));
    EXPECT_EQ(veltro::control::PictureDir(), slash(home() / "Snapshot"));
    EXPECT_TRUE(fs::is_directory(home() / "Snapshot"));
}

// Both stored folders are answered as they were written, but only the first is made on disk. For
// "rec" the parent root_ exists and one new level is enough; "missing/pics" would need two, so
// nothing is created, and the caller gets a path that does not exist.
TEST_F(ControlFolders, AStoredFolderIsCreatedOneLevelDeepOnly) {
    RegistryKey key = RegistryKey::ocx();
    ASSERT_TRUE(key.set_string(veltro::control::kVideoDirValue, slash(root_ / "rec")));
    ASSERT_TRUE(
        key.set_string(veltro::control::kPictureDirValue, slash(root_ / "missing" / "pics")));
    EXPECT_EQ(veltro::control::VideoDir(), slash(root_ / "rec"));
    EXPECT_TRUE(fs::is_directory(root_ / "rec"));
    EXPECT_EQ(veltro::control::PictureDir(), slash(root_ / "missing" / "pics"));
    // Checking the parent covers both levels: without "missing" there can be no "missing/pics"
    // either.
    EXPECT_FALSE(fs::exists(root_ / "missing"));
}

// The drive letter is dropped, backslashes become separators, and the rest is put below home():
// "D:\Videos\cam" gives home()/Videos/cam/. The stored value has no slash at its end, yet the
// answer has one.
TEST_F(ControlFolders, AStoredWindowsPathIsMappedUnderHome) {
    RegistryKey key = RegistryKey::ocx();
    ASSERT_TRUE(key.set_string(veltro::control::kVideoDirValue, "D:\\Videos\\cam"));
    EXPECT_EQ(veltro::control::VideoDir(), slash(home() / "Videos" / "cam"));
}

// One way of storing the picture folder that must not be usable. With as_dword set a number is
// stored and text is ignored.
struct FolderValueCase {
    const char* name;
    bool as_dword;
    std::string text;
};

// Takes its setup from ControlFolders and only adds the parameter; googletest builds a new fixture
// object for each case.
class FolderValues : public ControlFolders,
                     public ::testing::WithParamInterface<FolderValueCase> {};

// A value the fixed 300-byte read cannot hold, or of the other type, reads
// as missing.
TEST_P(FolderValues, AnUnusableValueGivesTheDefault) {
    RegistryKey key = RegistryKey::ocx();
    // The number 5 has no meaning here. What counts is that the value exists under the right name
    // with the wrong type.
    const bool stored = GetParam().as_dword
                            ? key.set_dword(veltro::control::kPictureDirValue, 5)
                            : key.set_string(veltro::control::kPictureDirValue, GetParam().text);
    // A refused write would leave the value missing, and the default would then be answered for
    // the wrong reason.
    ASSERT_TRUE(stored);
    EXPECT_EQ(veltro::control::PictureDir(), slash(home() / "Snapshot"));
}

// "TooLong" is one slash and 299 letters, 300 characters in all, so with a terminating zero it
// needs 301 bytes and just misses the buffer. The last argument turns each case's name into the
// test's suffix, so names must be unique and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Values, FolderValues,
    ::testing::Values(FolderValueCase{"Dword", true, ""}, FolderValueCase{"Empty", false, ""},
                      FolderValueCase{"TooLong", false, "/" + std::string(299, 'a')}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored number is signed, so that -1 can stand for "write nothing", which no DWORD value
// could express.
struct DurationCase {
    const char* name;
    int stored;  // -1: no value
    uint32_t seconds;
};

class RecordDuration : public ControlFolders, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(RecordDuration, ZeroOrMissingIsFifteenSeconds) {
    RegistryKey key = RegistryKey::ocx();
    // A negative case skips the write altogether. Cast to uint32_t, -1 would be stored as
    // 4294967295 instead of leaving the value out.
    if (GetParam().stored >= 0) {
        ASSERT_TRUE(key.set_dword(veltro::control::kRecordDurationValue,
                                  static_cast<uint32_t>(GetParam().stored)));
    }
    EXPECT_EQ(veltro::control::RecordDurationSeconds(), GetParam().seconds);
}

// Zero gives the same 15 as a missing value, so a host cannot store 0 to ask for no recording
// time. Thirty shows that another number is answered unchanged.
INSTANTIATE_TEST_SUITE_P(Values, RecordDuration,
                         ::testing::Values(DurationCase{"Missing", -1, 15},
                                           DurationCase{"Zero", 0, 15},
                                           DurationCase{"Thirty", 30, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// The text "30" is not converted to a number. Thirty would be the answer if it were, so 15 shows
// that the default was taken.
TEST_F(ControlFolders, AStringDurationCountsAsMissing) {
    ASSERT_TRUE(RegistryKey::ocx().set_string(veltro::control::kRecordDurationValue, "30"));
    EXPECT_EQ(veltro::control::RecordDurationSeconds(), 15u);
}

// With nothing stored, the two properties give the same defaults, trailing slash included, as
// VideoDir() and PictureDir() do.
TEST_F(ControlTest, FolderPropertiesReadTheRegistry) {
    using platform::automation::get;
    EXPECT_EQ(get<std::string>(control(), veltro::property::kVideoPath), slash(home() / "Record"));
    EXPECT_EQ(get<std::string>(control(), veltro::property::kPicturePath),
              slash(home() / "Snapshot"));
}

// The picker takes the place of the dialog and returns the folder without a slash; the slash in
// the registry is added by the control. The picker is set on the class, not on one control, so it
// is in place before the method is called.
TEST_F(ControlTest, SelectingAFolderStoresItWithATrailingSlash) {
    const fs::path chosen = root_ / "chosen";
    veltro::control::CVeltroCtrl::SetFolderPicker(
        [&](QWidget* owner) -> std::optional<std::string> {
            EXPECT_EQ(owner, &control());
            return chosen.string();
        });
    platform::automation::call(control(), veltro::method::kSelectVideoDirectory);
    EXPECT_EQ(RegistryKey::ocx().get_string(veltro::control::kVideoDirValue), slash(chosen));
    // The two folders are stored under separate values, and choosing the video folder must not
    // touch the picture folder.
    EXPECT_FALSE(RegistryKey::ocx().get_string(veltro::control::kPictureDirValue));
}

TEST_F(ControlTest, CancellingTheFolderDialogChangesNothing) {
    // An old value is stored first, so that a cancel that erased or overwrote it would be noticed;
    // with an empty registry a wrongly erased value would look the same.
    ASSERT_TRUE(RegistryKey::ocx().set_string(veltro::control::kPictureDirValue, "/old/"));
    veltro::control::CVeltroCtrl::SetFolderPicker([](QWidget*) { return std::nullopt; });
    platform::automation::call(control(), veltro::method::kSelectPictureDirectory);
    EXPECT_EQ(RegistryKey::ocx().get_string(veltro::control::kPictureDirValue), "/old/");
}

// No picker is installed here, so the call takes the control's own path. It has to return without
// waiting for a user and store nothing.
TEST_F(ControlTest, WithoutAScreenTheFolderDialogAnswersCancel) {
    platform::automation::call(control(), veltro::method::kSelectPictureDirectory);
    EXPECT_FALSE(RegistryKey::ocx().get_string(veltro::control::kPictureDirValue));
}

// InitFor has not been called, so there is no view to hold the two paths. The writes still succeed
// and read back exactly as given.
TEST_F(ControlTest, CaptureAndRecordFoldersAreKeptBeforeTheContentExists) {
    using platform::automation::get;
    using platform::automation::put;
    EXPECT_EQ(put(control(), veltro::property::kCapturePath, std::string("/snaps/")),
              platform::automation::Error::None);
    EXPECT_EQ(put(control(), veltro::property::kRecordPath, std::string("/recs/")),
              platform::automation::Error::None);
    EXPECT_EQ(get<std::string>(control(), veltro::property::kCapturePath), "/snaps/");
    EXPECT_EQ(get<std::string>(control(), veltro::property::kRecordPath), "/recs/");
}

// Language texts.

class LanguageTexts : public ControlFolders {
protected:
    fs::path resources() const { return root_ / "resources"; }
    // Writes name + ".lang" with the [String] section line already in place, so body holds only
    // key=text lines, each with its own line break.
    void WriteLanguage(const std::string& name, const std::string& body) {
        fs::create_directories(resources() / "Language");
        test_support::write_text(resources() / "Language" / (name + ".lang"), "[String]\n" + body);
    }
};

// Without data/user.xin the choice is SimpChinese; type=1 in its [Lan] section changes it to
// SimpEnglish. The second call must see the file written after the first, so the choice cannot be
// remembered between calls. No language file is written here: only the path is compared.
TEST_F(LanguageTexts, TheUsersLanguageTypeChoosesTheFile) {
    EXPECT_EQ(veltro::control::ChooseLanguageFile(), resources() / "Language" / "SimpChinese.lang");
    fs::create_directories(root_ / "data");
    test_support::write_text(root_ / "data" / "user.xin", "[Lan]\ntype=1\n");
    EXPECT_EQ(veltro::control::ChooseLanguageFile(), resources() / "Language" / "SimpEnglish.lang");
}

TEST_F(LanguageTexts, AThemeNameInTheConfigurationWins) {
    test_support::write_text(resources() / "Config1.ini", "[themes]\nSolution=Custom\n");
    EXPECT_EQ(veltro::control::ChooseLanguageFile(), resources() / "Language" / "Custom.lang");
}

// "../../etc/x" would climb out of the Language folder, so the answer is an empty path and not a
// default language. LanguageText accepts that empty path and falls back to the part of the key
// after the dot.
TEST_F(LanguageTexts, AThemeNameThatLeavesTheFolderChoosesNoFile) {
    test_support::write_text(resources() / "Config1.ini", "[themes]\nSolution=../../etc/x\n");
    EXPECT_TRUE(veltro::control::ChooseLanguageFile().empty());
    EXPECT_EQ(veltro::control::LanguageText({}, "WIFI.SURE"), "SURE");
}

struct TextCase {
    const char* key;
    const char* text;
};

TEST_F(LanguageTexts, TextsComeFromTheFileOrFromTheKey) {
    WriteLanguage("SimpEnglish", "WIFI.SURE=OK\nVeltCtrl.StartTalk=Start talk\nWIFI.PWD=\n");
    const fs::path file = resources() / "Language" / "SimpEnglish.lang";
    const TextCase cases[] = {
        {"WIFI.SURE", "OK"},       {"VeltCtrl.StartTalk", "Start talk"},
        {"WIFI.PWD", "PWD"},        // empty text: the key's part after the dot
        {"WIFI.CANCEL", "CANCEL"},  // missing key
        {"NoDot", "NoDot"},         // no dot: the whole key
        {"A.B.C", "B.C"},           // after the first dot only
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(veltro::control::LanguageText(file, c.key), c.text);
    // A file that does not exist acts like a file without the key, so callers need not check for
    // it first.
    EXPECT_EQ(veltro::control::LanguageText(resources() / "missing.lang", "WIFI.STOP"), "STOP");
}

// The 400 characters exceed the limit, and the result is cut to exactly kLanguageTextMaxChars; the
// text is not rejected in favour of the key.
TEST_F(LanguageTexts, ALongTextIsCutAtThreeHundredCharacters) {
    WriteLanguage("SimpEnglish", "Long.Text=" + std::string(400, 'x') + "\n");
    const std::string text =
        veltro::control::LanguageText(resources() / "Language" / "SimpEnglish.lang", "Long.Text");
    EXPECT_EQ(text.size(), veltro::control::kLanguageTextMaxChars);
}

}  // namespace
