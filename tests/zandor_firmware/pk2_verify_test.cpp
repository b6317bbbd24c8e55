// The package check on packages built from the layout.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/zandor_firmware/pk2_builder.h"
#include "zandor/zandor_firmware.h"
#include "zandor/firmware/pk2_verify.h"

namespace zandor {
namespace {

using testing::BuildPackage;
using testing::CommandItem;
using testing::FileItem;
using testing::PatternBytes;
using testing::TestItem;
using testing::TestPackage;
using testing::WriteTempFile;

// Builds packages, sound or with a chosen fault, writes them to temporary files and checks the
// verdict: the hardware code for a sound package, -1 otherwise. Each row of the table goes through
// both Pk2VerifyPackage and the exported ZKH_VerifyFile, which must agree on the result and the
// item count. Separate tests cover the header texts, a missing file and the item key. That key is
// shared state behind the exported function, so the test that changes it also puts it back.
TestPackage sound_package() {
    TestPackage p;
    p.hardware = 3516;
    p.items = {FileItem("app.bin", PatternBytes(9001)), CommandItem("sync; reboot")};
    return p;
}

struct VerifyCase {
    const char* label;
    // Called inside the test, so the package is built when the case runs and not when the table is
    // set up.
    std::function<std::string()> bytes;
    int32_t result;
    // The count the header claims, expected even for an unsound package as long as the header can
    // be read; a header cut short gives 0.
    uint32_t item_count;
};

class Pk2VerifyTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(Pk2VerifyTest, Checks) {
    const VerifyCase& c = GetParam();
    const std::string path = WriteTempFile(c.bytes(), "verify");
    Pk2PackageInfo info;
    EXPECT_EQ(Pk2VerifyPackage(path.c_str(), &info), c.result);
    EXPECT_EQ(info.item_count, c.item_count);
    // The nonzero start values show that the call itself writes the outputs: both reserved values
    // become 0 and the count is set even when the check fails.
    int32_t reserved1 = 7, reserved2 = 7;
    uint32_t count = 99;
    EXPECT_EQ(ZKH_VerifyFile(path.c_str(), &reserved1, &reserved2, &count), c.result);
    EXPECT_EQ(count, c.item_count);
    EXPECT_EQ(reserved1, 0);
    EXPECT_EQ(reserved2, 0);
    std::filesystem::remove(path);
}

// Applies the change to a fresh sound package before building it, so no row can affect another.
std::string with(std::function<void(TestPackage&)> change) {
    TestPackage p = sound_package();
    change(p);
    return BuildPackage(p);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Pk2VerifyTest,
    ::testing::Values(
        VerifyCase{"sound", [] { return BuildPackage(sound_package()); }, 3516, 2},
        VerifyCase{"hardware 0", [] { return with([](TestPackage& p) { p.hardware = 0; }); }, 0, 2},
        VerifyCase{"empty file and command",
                   [] {
                       return with([](TestPackage& p) {
                           // Bodies of length zero are valid, and both items still count.
                           p.items = {FileItem("empty", ""), CommandItem("")};
                       });
                   },
                   3516, 2},
        VerifyCase{"longest name",
                   [] {
                       return with([](TestPackage& p) {
                           // The longest name that passes; one character more fails in a later
                           // row.
                           p.items = {FileItem(std::string(kPk2MaxNameLength, 'n'), "x")};
                       });
                   },
                   3516, 1},
        VerifyCase{"other tag skipped",
                   [] {
                       return with([](TestPackage& p) {
                           TestItem note;
                           note.kind = TestItem::kOther;
                           note.data = "anything";
                           // Put in front, so the check has to get past it to reach the file and
                           // the command. It still counts, which makes 3 items.
                           p.items.insert(p.items.begin(), note);
                       });
                   },
                   3516, 3},
        // Unsound packages.
        VerifyCase{"wrong magic (count still reported)",
                   [] { return with([](TestPackage& p) { p.magic = std::string("PK3\0", 4); }); },
                   -1, 2},
        VerifyCase{"no items", [] { return with([](TestPackage& p) { p.items.clear(); }); }, -1, 0},
        VerifyCase{"only other tags",
                   [] {
                       return with([](TestPackage& p) {
                           TestItem note;
                           // Items with other tags are skipped, so a package of nothing else fails
                           // like an empty one, although its count of 1 is reported.
                           note.kind = TestItem::kOther;
                           p.items = {note};
                       });
                   },
                   -1, 1},
        VerifyCase{"wrong digest",
                   [] { return with([](TestPackage& p) { p.items[1].wrong_digest = true; }); }, -1,
                   2},
        VerifyCase{"lengths disagree",
                   [] { return with([](TestPackage& p) { p.items[0].length_delta = 1; }); }, -1, 2},
        VerifyCase{"more items counted than present",
                   [] { return with([](TestPackage& p) { p.count_delta = 1; }); }, -1, 3},
        VerifyCase{"header cut short", [] { return BuildPackage(sound_package()).substr(0, 20); },
                   -1, 0},
        VerifyCase{"item header cut short",
                   [] { return BuildPackage(sound_package()).substr(0, 28 + 10); }, -1, 2},
        VerifyCase{"file data cut short",
                   [] {
                       const std::string bytes = BuildPackage(sound_package());
                       // The cut falls inside the file data: 28 bytes of package header, 24 of
                       // item header, 15 for the 7 letters of "app.bin" with 4 bytes on each side,
                       // then 5000 of the 9001 data bytes, 5067 in all.
                       return bytes.substr(0, 28 + 24 + 4 + 7 + 4 + 5000);
                   },
                   -1, 2},
        VerifyCase{"command cut short",
                   [] {
                       const std::string bytes = BuildPackage(sound_package());
                       // The command is the last item, so taking bytes off the end damages it and
                       // leaves the file item whole.
                       return bytes.substr(0, bytes.size() - 3);
                   },
                   -1, 2},
        VerifyCase{"other tag past the end",
                   [] {
                       return with([](TestPackage& p) {
                           TestItem note;
                           note.kind = TestItem::kOther;
                           // The length field claims 100 bytes more than were written, which at
                           // the end of the package points past the end of the file. A skipped
                           // item's length must still be checked.
                           note.length_delta = 100;
                           p.items.push_back(note);
                       });
                   },
                   -1, 3},
        VerifyCase{"name too long",
                   [] {
                       return with([](TestPackage& p) {
                           p.items = {FileItem(std::string(kPk2MaxNameLength + 1, 'n'), "x")};
                       });
                   },
                   -1, 1},
        VerifyCase{"name with NUL",
                   [] {
                       return with([](TestPackage& p) {
                           // The explicit length 3 keeps the NUL and the letter after it; without
                           // it the string would end at "a" and be a valid name.
                           p.items = {FileItem(std::string("a\0b", 3), "x")};
                       });
                   },
                   -1, 1},
        VerifyCase{"negative hardware code",
                   [] { return with([](TestPackage& p) { p.hardware = -3; }); }, -1, 2},
        VerifyCase{"scrambled with another key",
                   [] { return with([](TestPackage& p) { p.key = {1, 2, 3, 4, 5, 6, 7, 8}; }); },
                   -1, 2}),
    [](const ::testing::TestParamInfo<VerifyCase>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "hardware 0"
        // becomes "hardware_0". Labels must still differ after the replacement, as duplicate names
        // are refused.
        std::string name = info.param.label;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(Pk2VerifyInfoTest, FillsTheHeaderTexts) {
    TestPackage p = sound_package();
    // The middle parts 2 and 3 come from the builder's defaults. 250 would come out negative if a
    // part were read as a signed byte.
    p.version[0] = 3;
    p.version[3] = 250;
    const std::string path = WriteTempFile(BuildPackage(p), "info");
    Pk2PackageInfo info;
    ASSERT_EQ(Pk2VerifyPackage(path.c_str(), &info), 3516);
    EXPECT_EQ(info.chip, "Hi3516");
    EXPECT_EQ(info.version, "3.2.3.250");
    // The expected text is worked out in the machine's own time zone, as a fixed string would hold
    // only where the offset from UTC is the same.
    const time_t t = p.build_time;
    struct tm local {};
    localtime_r(&t, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
    EXPECT_EQ(info.build_time, expected);
    std::filesystem::remove(path);
    EXPECT_EQ(Pk2ChipName(8128), "GM8128");
    // A code without a known chip name is given as its digits.
    EXPECT_EQ(Pk2ChipName(42), "42");
}

TEST(Pk2VerifyInfoTest, MissingFileFails) {
    // Starts at 5, so the 0 expected below must have been written by the failing call.
    uint32_t count = 5;
    EXPECT_EQ(ZKH_VerifyFile("/nonexistent/zcfg.pk2", nullptr, nullptr, &count), -1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ZKH_VerifyFile(nullptr, nullptr, nullptr, nullptr), -1);
}

TEST(Pk2KeySettingTest, TheKeyIsASettingWithTheDefault) {
    EXPECT_EQ(Pk2CurrentItemKey(), kPk2DefaultItemKey);
    TestPackage p = sound_package();
    p.key = {9, 8, 7, 6, 5, 4, 3, 2};
    const std::string path = WriteTempFile(BuildPackage(p), "key");
    Pk2PackageInfo info;
    EXPECT_EQ(Pk2VerifyPackage(path.c_str(), &info), -1);
    // The key passed here applies to this call only; the exported function below takes no key and
    // so depends on Pk2SetItemKey.
    EXPECT_EQ(Pk2VerifyPackage(path.c_str(), &info, p.key), 3516);
    Pk2SetItemKey(p.key);
    EXPECT_EQ(ZKH_VerifyFile(path.c_str(), nullptr, nullptr, nullptr), 3516);
    // The setting outlives the test, so without this line later tests in the same process would
    // check default packages with the wrong key.
    Pk2SetItemKey(kPk2DefaultItemKey);
    EXPECT_EQ(ZKH_VerifyFile(path.c_str(), nullptr, nullptr, nullptr), -1);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace zandor
