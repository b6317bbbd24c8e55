// Each file getter writes its exchange file byte for byte as the host reads
// it: the device's answer goes in, the golden file (written from the
// documented key order) must come out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/p2precords/command_codes.h"
#include "common/p2precords/detection_records.h"
#include "common/p2precords/record_fields.h"
#include "platform/base/ini.h"
#include "platform/base/protect.h"
#include "tests/support/files.h"
#include "tests/veltro_settings/bridge_fixture.h"
#include "tests/veltro_settings/sample_records.h"

namespace veltro_settings_test {
namespace {

namespace code = p2precords::code;
using p2precords::encode;
using p2precords::encode_detection;
using veltro::settings::SettingsBridge;

struct GetterCase {
    std::string name;
    uint16_t command;
    std::function<std::vector<uint8_t>()> answer;
    std::function<std::string(SettingsBridge&)> get;
    std::vector<std::string> files;  // the first is the path returned
};

void PrintTo(const GetterCase& c, std::ostream* os) {
    *os << c.name;
}

std::string golden(const std::string& file) {
    return test_support::read_text(std::filesystem::path(GOLDEN_DIR) / file);
}

std::vector<GetterCase> getter_cases() {
    return {
        {"Mail",
         code::kGetMailInfo,
         [] { return encode(sample_mail()); },
         [](SettingsBridge& b) { return b.GetDevMailInfo(); },
         {"KVMailInfo.xin"}},
        {"Osd",
         code::kGetOsdInfo,
         [] { return encode(sample_osd()); },
         [](SettingsBridge& b) { return b.GetOSDInfo(); },
         {"KVOSDInfo.xin"}},
        {"Net",
         code::kGetNetInfo,
         [] { return encode(sample_net()); },
         [](SettingsBridge& b) { return b.GetKVNetInfo(); },
         {"KVNetInfo.xin"}},
        {"Time",
         code::kGetTimeInfo,
         [] { return encode(sample_time()); },
         [](SettingsBridge& b) { return b.GetKVTimeInfo(); },
         {"KVTimeInfo.xin"}},
        {"Log",
         code::kGetLogInfo,
         [] { return log_answer(sample_log()); },
         [](SettingsBridge& b) { return b.SearchKVLOGInf(encode(KVSearchLOGInf{})); },
         {"KVGetLogInfList.xin"}},
        {"Motion",
         code::kGetMotionInfo,
         [] { return encode_detection(sample_motion()); },
         [](SettingsBridge& b) { return b.GetMotionDetection(); },
         {"KVMotionDetection.xin", "KVMotionDetection1.xin"}},
        {"Sound",
         code::kGetSoundDetection,
         [] { return encode_detection(sample_sound()); },
         [](SettingsBridge& b) { return b.GetSoundDetection(); },
         {"KVSoundDetection.xin"}},
        {"I2O",
         code::kGetI2OInfo,
         [] { return encode_detection(sample_i2o()); },
         [](SettingsBridge& b) { return b.GetI2ODetection(); },
         {"KVI2ODetection.xin"}},
        {"Cover",
         code::kGetCoverDetection,
         [] { return encode(sample_cover()); },
         [](SettingsBridge& b) { return b.GetCoverDetection(); },
         {"CoverDetection.xin"}},
        {"TimingCapture",
         code::kGetTimingCapture,
         [] { return encode(sample_timing_capture()); },
         [](SettingsBridge& b) { return b.GetTimingCapture(); },
         {"TimingCaptureDetection.xin"}},
        {"TimingRecord",
         code::kGetTimingRecord,
         [] { return encode(sample_timing_record()); },
         [](SettingsBridge& b) { return b.GetTimingRecord(); },
         {"TimingRecordDetection.xin"}},
        {"CloudAlarm",
         code::kGetCloudAlarm,
         [] { return encode(sample_cloud_alarm()); },
         [](SettingsBridge& b) { return b.GetCloudAlarmInfo(); },
         {"CloudAlarm.xin"}},
    };
}

class GetterGolden : public BridgeTest, public ::testing::WithParamInterface<GetterCase> {};

// The mail password is stored protected (a fresh nonce each time): it must
// open to the device's password, and is compared as a placeholder.
std::string with_protected_password(const std::string& text) {
    const std::string key = "Upwd=";
    const size_t start = text.find(key);
    if (start == std::string::npos) return text;
    const size_t value = start + key.size();
    const size_t end = text.find("\r\n", value);
    const std::string stored = text.substr(value, end - value);
    EXPECT_NE(stored, "secret") << "the password is stored in the clear";
    EXPECT_EQ(platform::protect::unprotect_hex(stored), "secret");
    return text.substr(0, value) + "<protected>" + text.substr(end);
}

TEST_P(GetterGolden, WritesTheFileByteForByte) {
    const GetterCase& c = GetParam();
    device_->answer(c.command, c.answer());
    connect();
    EXPECT_EQ(c.get(*bridge_), ".\\" + c.files[0]);
    for (const std::string& file : c.files)
        EXPECT_EQ(with_protected_password(read_exchange(file)), golden(file)) << file;
}

// Without a settings connection, or when the device refuses, nothing is
// written and the result is empty.
TEST_P(GetterGolden, WritesNothingWithoutAnAnswer) {
    const GetterCase& c = GetParam();
    EXPECT_EQ(c.get(*bridge_), "");
    device_->answer(c.command, {}, 5);
    connect();
    EXPECT_EQ(c.get(*bridge_), "");
    for (const std::string& file : c.files)
        EXPECT_FALSE(std::filesystem::exists(exchange_file(file))) << file;
}

INSTANTIATE_TEST_SUITE_P(Getters, GetterGolden, ::testing::ValuesIn(getter_cases()),
                         [](const auto& info) { return info.param.name; });

// Keys already in the file are overwritten in place and sections of a
// longer earlier answer stay: the host deletes the file when it wants a
// clean one.
TEST_F(BridgeTest, RewritingKeepsStaleSections) {
    connect();
    KVGetLogInfList three = sample_log();
    three.num = 3;
    three.entries[2] = three.entries[1];
    device_->answer(code::kGetLogInfo, log_answer(three));
    ASSERT_FALSE(bridge_->SearchKVLOGInf(encode(KVSearchLOGInf{})).empty());
    device_->answer(code::kGetLogInfo, log_answer(sample_log()));
    ASSERT_FALSE(bridge_->SearchKVLOGInf(encode(KVSearchLOGInf{})).empty());
    const std::string text = read_exchange("KVGetLogInfList.xin");
    EXPECT_NE(text.find("num=2\r\n"), std::string::npos);
    EXPECT_NE(text.find("[LogInf=2]"), std::string::npos);
    EXPECT_EQ(text.find("num=3"), std::string::npos);
}

// A device text with a line break cannot add lines to the file.
TEST_F(BridgeTest, DeviceTextEndsAtALineBreak) {
    KVOSDInfo osd = sample_osd();
    put_text(osd.OtherInfo, "Gate\r\n[KVNetInfo]\r\ncIp=6.6.6.6");
    device_->answer(code::kGetOsdInfo, encode(osd));
    connect();
    ASSERT_EQ(bridge_->GetOSDInfo(), ".\\KVOSDInfo.xin");
    EXPECT_EQ(read_exchange("KVOSDInfo.xin"), golden("KVOSDInfo.xin"));
}

// The host reads the mail password back from either form: protected by
// this version, or in the clear from a file an older version wrote.
TEST_F(BridgeTest, MailPasswordReadsBothForms) {
    device_->answer(code::kGetMailInfo, encode(sample_mail()));
    connect();
    ASSERT_EQ(bridge_->GetDevMailInfo(), ".\\KVMailInfo.xin");
    platform::ini::IniFile file(exchange_file("KVMailInfo.xin"));
    const std::string stored = file.get_string("KVMailInfo", "Upwd");
    EXPECT_EQ(veltro::settings::mail_password_from_file(stored), "secret");
    EXPECT_EQ(veltro::settings::mail_password_from_file("plain-old"), "plain-old");
}

// Without the user's key the mail password cannot be protected: nothing is
// written rather than the clear text.
TEST_F(BridgeTest, MailInfoWithoutAKeyWritesNothing) {
    const auto not_a_folder = exchange_file("not-a-folder");
    test_support::write_text(not_a_folder, "x");
    setenv("CORVANE_CONFIG_DIR", not_a_folder.c_str(), 1);
    device_->answer(code::kGetMailInfo, encode(sample_mail()));
    connect();
    EXPECT_EQ(bridge_->GetDevMailInfo(), "");
    EXPECT_FALSE(std::filesystem::exists(exchange_file("KVMailInfo.xin")));
}

}  // namespace
}  // namespace veltro_settings_test
