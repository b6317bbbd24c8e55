// The settings bridge's commands, texts and failure results, on a fake
// device that records what it is sent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/p2precords/command_codes.h"
#include "common/p2precords/detection_records.h"
#include "common/p2precords/record_fields.h"
#include "platform/base/byte_order.h"
#include "platform/base/registry.h"
#include "tests/support/files.h"
#include "tests/veltro_settings/bridge_fixture.h"
#include "tests/veltro_settings/sample_records.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The sanitizer runtime's count of the bytes the program holds (its
// allocator header is not shipped with this compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace veltro_settings_test {
namespace {

namespace code = p2precords::code;
using p2precords::encode;
using p2precords::encode_detection;
using veltro::settings::kBadRecord;
using veltro::settings::SettingsBridge;

// Copies exactly the characters of the view and adds no NUL, so bytes("1001") is a payload of four
// bytes.
std::vector<uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// ---- Before any ConnectDevice ----------------------------------------------

TEST_F(BridgeTest, WithoutSettingsConnectionNothingIsSent) {
    // A real record, so that the 1 expected from SetOSDInfo comes from the missing connection and
    // not from a refused block.
    const std::vector<uint8_t> osd = encode(sample_osd());
    EXPECT_EQ(bridge_->GetKVNetInfo(), "");
    // The empty return alone would not show a getter that creates its file before it looks for a
    // connection, so the disk is checked too.
    EXPECT_FALSE(std::filesystem::exists(exchange_file("KVNetInfo.xin")));
    EXPECT_EQ(bridge_->SetOSDInfo(osd), 1);
    // Failure values differ by member because each must stay apart from its good results: 0 and 1
    // are Wi-Fi states, so failure is 2; a scene is a number from the device, so failure is -1.
    EXPECT_EQ(bridge_->GetWiFiState("", "", "", ""), 2);
    EXPECT_EQ(bridge_->GetDevSencesInfo(), -1);
    EXPECT_EQ(bridge_->GetVideoParam("", "", "", ""), "1");
    EXPECT_EQ(bridge_->GetDevBaseInfo("", "", "", ""), "");
    EXPECT_EQ(bridge_->SetDevSencesInfo(1), 1);
    EXPECT_EQ(bridge_->SetMotionDetection(0), 1);
    EXPECT_EQ(bridge_->SetSoundDetection(0), 1);
    EXPECT_EQ(bridge_->SetI2ODetection(0), 1);
    EXPECT_EQ(bridge_->SetKVInitSet({}), 1);
    EXPECT_EQ(bridge_->SetSDRecordInf({}), 1);
    EXPECT_EQ(bridge_->SetSDKFormat(), 1);
    EXPECT_EQ(bridge_->DelSDRecords(0), 1);
    EXPECT_EQ(bridge_->GetSDRecordInf(0).result, 1);
    EXPECT_EQ(bridge_->GetDevID(), 0);
    // SetColor returns nothing, so the empty list of sent commands is the one sign that it stopped
    // without a connection.
    bridge_->SetColor();
    EXPECT_TRUE(device_->sent().empty());
}

// ---- The settings connection -------------------------------------------------

TEST_F(BridgeTest, ConnectDeviceWithAPortConnectsNothing) {
    // The port chooses the route: with 8001 the connector is not asked at all, while the same call
    // with port 0 opens a settings link.
    EXPECT_EQ(bridge_->ConnectDevice("", "DS0000000001", 8001, "admin", "pw"), 1u);
    EXPECT_TRUE(connector_->requests.empty());
    EXPECT_FALSE(bridge_->HasSettingsConnection());
}

TEST_F(BridgeTest, ConnectDeviceAsksForASettingsLink) {
    connect();
    ASSERT_EQ(connector_->requests.size(), 1u);
    EXPECT_EQ(connector_->requests[0].device_id, "DS0000000001");
    EXPECT_EQ(connector_->requests[0].purpose, veltro::settings::ConnectPurpose::kSettings);
    // DelSDRecords returns 1 without a connection and 0 with one, and sends nothing in either
    // case, so here it shows that the connection is in place.
    EXPECT_EQ(bridge_->DelSDRecords(0), 0);
    EXPECT_TRUE(device_->sent().empty());
}

// A failed ConnectDevice leaves no settings connection behind: the old one is
// closed and the setters return 1 again.
TEST_F(BridgeTest, FailedConnectDeviceClearsTheSettingsConnection) {
    connect();
    EXPECT_EQ(connector_->open_connections(), 1);
    // The connector's error code comes back from ConnectDevice unchanged. ModifyAdminPwd treats
    // the same failure differently and turns it into 1.
    connector_->fail_with = 2015;
    EXPECT_EQ(bridge_->ConnectDevice("", "DS0000000002", 0, "admin", "pw"), 2015u);
    // The count was 1 before the failed call, so 0 means that the old connection was closed
    // although no new one took its place.
    EXPECT_EQ(connector_->open_connections(), 0);
    EXPECT_EQ(bridge_->SetOSDInfo(encode(sample_osd())), 1);
    EXPECT_EQ(bridge_->GetOSDInfo(), "");
    EXPECT_TRUE(device_->sent().empty());
}

TEST_F(BridgeTest, ConnectDeviceReplacesTheConnection) {
    connect();
    connect();
    // Two connects with one connection left open: the first was closed and not merely forgotten.
    EXPECT_EQ(connector_->open_connections(), 1);
}

TEST_F(BridgeTest, ConnectDeviceRefusesTextsWithLineBreaks) {
    // The explicit length of 5 keeps the NUL and the x after it. Without it the string would end
    // at the NUL and become the acceptable id "DS1".
    for (const std::string& id : {std::string("DS1\r\n"), std::string("DS1\0x", 5)}) {
        EXPECT_EQ(bridge_->ConnectDevice("", id, 0, "admin", "pw"),
                  veltro::settings::kConnectRefused);
    }
    EXPECT_EQ(bridge_->ConnectDevice("", "DS1", 0, "admin", "p\nw"),
              veltro::settings::kConnectRefused);
    // The texts are checked before the connector is asked, so a refused one reaches no connection
    // request.
    EXPECT_TRUE(connector_->requests.empty());
}

// ---- Setters with a record -----------------------------------------------------

TEST_F(BridgeTest, SetKVNetInfoSendsTheRecord) {
    connect();
    KVNetInfo net{};
    net.IpType = 1;
    put_text(net.cIp, "192.168.1.10");
    net.chttpPort = 80;
    EXPECT_EQ(bridge_->SetKVNetInfo(encode(net)), 0);
    const auto sent = device_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 517);
    // Fixed layout of the 86 bytes: IpType starts at 0, cIp at 4 and chttpPort at 84, low byte
    // first, so port 80 is 0x50 then 0x00.
    ASSERT_EQ(sent[0].payload.size(), 86u);
    EXPECT_EQ(sent[0].payload[0], 1);
    EXPECT_EQ(sent[0].payload[1], 0);
    // Compares 13 bytes: the 12 characters of the address and the NUL that ends it inside its
    // field.
    EXPECT_EQ(std::memcmp(sent[0].payload.data() + 4, "192.168.1.10\0", 13), 0);
    EXPECT_EQ(sent[0].payload[84], 0x50);
    EXPECT_EQ(sent[0].payload[85], 0x00);
}

// One row of the setter table. The setters share a signature, so a member pointer lets one test
// body run them all; a setter with other parameters, such as SetVideoParam, needs a test of its
// own.
struct RecordSetter {
    std::string name;
    uint16_t command;
    size_t size;
    int32_t (SettingsBridge::*set)(veltro::settings::Block);
    uint32_t timeout_ms;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecordSetter. Without it a failing case would be printed as raw bytes.
void PrintTo(const RecordSetter& c, std::ostream* os) {
    *os << c.name;
}

class RecordSetterTest : public BridgeTest, public ::testing::WithParamInterface<RecordSetter> {};

// The block goes to the device unchanged, with the command's time-out; a
// block of another size is refused before anything is sent.
TEST_P(RecordSetterTest, SendsTheBlockOfItsExactSize) {
    const RecordSetter& c = GetParam();
    connect();
    std::vector<uint8_t> block(c.size);
    // A pattern that makes misplaced bytes visible: 1, 8, 15 and so on, cut to eight bits, so byte
    // 37 is 260 - 256 = 4. As 7 is odd, a value repeats only after 256 bytes.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7 + 1);
    // The operator ->* needs a plain pointer, hence get(), and the inner parentheses are required
    // because a call binds tighter than ->*.
    EXPECT_EQ((bridge_.get()->*c.set)(block), 0);
    // From here the device takes the command but answers with result 3. The setter must hand that
    // number to its caller, and the block still counts as sent, which makes two entries in the
    // list.
    device_->answer(c.command, {}, 3);
    EXPECT_EQ((bridge_.get()->*c.set)(block), 3);
    auto sent = device_->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, c.command);
    EXPECT_EQ(sent[0].payload, block);
    EXPECT_EQ(sent[0].timeout_ms, c.timeout_ms);

    device_->clear_sent();
    // One byte too few and one too many, for example 85 and 87 for the 86 bytes of Net. The
    // smallest row is 4, so the short block has at least 3 bytes and never becomes the empty
    // block, which SetKVInitSet and SetSDRecordInf answer with 1.
    for (size_t size : {c.size - 1, c.size + 1}) {
        std::vector<uint8_t> wrong(size);
        EXPECT_EQ((bridge_.get()->*c.set)(wrong), kBadRecord) << size;
    }
    EXPECT_TRUE(device_->sent().empty());
}

// Codes, sizes and time-outs are written as numbers, so a changed constant in the shared headers
// fails here instead of changing the test with it. InitSet is the one row that waits 24000 ms. The
// names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Setters, RecordSetterTest,
    ::testing::Values(RecordSetter{"Mail", 513, 300, &SettingsBridge::SetDevMailInfo, 8000},
                      RecordSetter{"Osd", 515, 64, &SettingsBridge::SetOSDInfo, 8000},
                      RecordSetter{"Net", 517, 86, &SettingsBridge::SetKVNetInfo, 8000},
                      RecordSetter{"InitSet", 518, 4, &SettingsBridge::SetKVInitSet, 24000},
                      RecordSetter{"Time", 520, 124, &SettingsBridge::SetKVTimeInfo, 8000},
                      RecordSetter{"Cover", 531, 8, &SettingsBridge::SetCoverDetection, 8000},
                      RecordSetter{"TimingCapture", 533, 52, &SettingsBridge::SetTimingCapture,
                                   8000},
                      RecordSetter{"TimingRecord", 535, 56, &SettingsBridge::SetTimingRecord, 8000},
                      RecordSetter{"CloudAlarm", 563, 8, &SettingsBridge::SetCloudAlarmInfo, 8000},
                      RecordSetter{"ApWifi", 545, 152, &SettingsBridge::SetApWifi, 8000},
                      RecordSetter{"RecordPlans", 775, 244, &SettingsBridge::SetSDRecordInf, 8000}),
    [](const auto& info) { return info.param.name; });

TEST_F(BridgeTest, SetVideoParamSendsOneEntry) {
    connect();
    const auto entry = encode(video_param(1, 0, 2, 3, 640, 480, 25));
    EXPECT_EQ(bridge_->SetVideoParam("", "", "", "", entry), 0);
    // The 19-byte block is refused without being sent, so the list below holds just the good
    // entry.
    EXPECT_EQ(bridge_->SetVideoParam("", "", "", "", std::vector<uint8_t>(19)), kBadRecord);
    const auto sent = device_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 339);
    EXPECT_EQ(sent[0].payload, entry);
}

// The connection is open here, so the 1 is the answer to the empty block itself. It is the same
// result that these two setters give without a connection.
TEST_F(BridgeTest, EmptyRecordsOfInitAndPlansReturnOne) {
    connect();
    EXPECT_EQ(bridge_->SetKVInitSet({}), 1);
    EXPECT_EQ(bridge_->SetSDRecordInf({}), 1);
    EXPECT_TRUE(device_->sent().empty());
}

// ---- Text getters ---------------------------------------------------------------

struct VideoParamCase {
    std::string name;
    // Put into the device's answer in this order; the joined text must keep it.
    std::vector<kcs_video_param_new> entries;
    std::string text;
};

void PrintTo(const VideoParamCase& c, std::ostream* os) {
    *os << c.name;
}

class VideoParamTest : public BridgeTest, public ::testing::WithParamInterface<VideoParamCase> {};

// The answer is registered under its command code before connecting, and the fake device gives it
// back when GetVideoParam asks with that code.
TEST_P(VideoParamTest, JoinsTheEntries) {
    device_->answer(code::kGetVideoParamNew, video_param_answer(GetParam().entries));
    connect();
    EXPECT_EQ(bridge_->GetVideoParam("", "", "", ""), GetParam().text);
}

// Each number has a '#' before it and an '@' stands between entries, with none after the last: two
// entries of seven numbers give 14 '#' and one '@'. An empty list gives an empty text, which
// differs from the failure text "1".
INSTANTIATE_TEST_SUITE_P(
    Lists, VideoParamTest,
    ::testing::Values(VideoParamCase{"Two",
                                     {video_param(1, 0, 2, 3, 640, 480, 25),
                                      video_param(0, 1, 1, 1, 320, 240, 15)},
                                     "#1#0#2#3#640#480#25@#0#1#1#1#320#240#15"},
                      VideoParamCase{
                          "One", {video_param(1, 0, 2, 3, 640, 480, 25)}, "#1#0#2#3#640#480#25"},
                      VideoParamCase{"None", {}, ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(BridgeTest, GetVideoParamFailureIsOne) {
    // A negative result is a failure like a positive one. The text "1" cannot be mistaken for a
    // list, because a list that is not empty starts with '#'.
    device_->answer(code::kGetVideoParamNew, {}, -105);
    connect();
    EXPECT_EQ(bridge_->GetVideoParam("", "", "", ""), "1");
}

TEST_F(BridgeTest, GetDevBaseInfoJoinsTextsAndNumbers) {
    CmdGetBaseInfo info{};
    put_text(info.text0, "SIM-1");
    put_text(info.text1, "2.2.8");
    put_text(info.text4, "DS0000000001");
    // The reader must stop at the size of the field; looking for a NUL would run on into the
    // numbers that follow.
    std::memset(info.text6, 'x', sizeof info.text6);  // fills its field: no NUL
    info.value[0] = 1;
    info.value[3] = -2;
    device_->answer(code::kGetBaseInfo, encode(info));
    connect();
    // Seven texts and then four numbers, each with a '#' before it. Empty texts keep their place:
    // text2 and text3 give the two extra '#' before the device id, and text5 gives the one after
    // it.
    EXPECT_EQ(bridge_->GetDevBaseInfo("", "", "", ""),
              "#SIM-1#2.2.8###DS0000000001##" + std::string(20, 'x') + "#1#0#0#-2");
}

// ---- Scenes, Wi-Fi state, colours, SD card ----------------------------------------

TEST_F(BridgeTest, ScenesAndWifiState) {
    connect();
    // The scene is a 32-bit number with the low byte first, so these four bytes mean 3.
    device_->answer(code::kGetScenes, {3, 0, 0, 0});
    EXPECT_EQ(bridge_->GetDevSencesInfo(), 3);
    EXPECT_EQ(bridge_->SetDevSencesInfo(2), 0);
    // The first character alone decides the state: "1abc" gives 1, and "0001" gives 0 in spite of
    // its last digit.
    device_->answer(code::kGetDefault, bytes("1abc"));
    EXPECT_EQ(bridge_->GetWiFiState("", "", "", ""), 1);
    device_->answer(code::kGetDefault, bytes("0001"));
    EXPECT_EQ(bridge_->GetWiFiState("", "", "", ""), 0);
    device_->answer(code::kGetDefault, {}, -105);
    EXPECT_EQ(bridge_->GetWiFiState("", "", "", ""), 2);
    // The device's own code 4 is not passed on: it could be taken for a scene number, so the
    // getter answers -1.
    device_->answer(code::kGetScenes, {}, 4);
    EXPECT_EQ(bridge_->GetDevSencesInfo(), -1);

    const auto sent = device_->sent();
    // Failed calls were sent as well: two scene gets, one scene set and three Wi-Fi requests make
    // six.
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(sent[1].code, 561);
    EXPECT_EQ(sent[1].payload, (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(sent[2].code, 329);
    // The Wi-Fi request carries four ASCII characters and not a binary number, unlike the scene
    // commands before it.
    EXPECT_EQ(sent[2].payload, bytes("1001"));
}

TEST_F(BridgeTest, SetColorSendsTheKeptColours) {
    connect();
    // Sent before any value is set, to show the starting values: 50 for all four.
    bridge_->SetColor();
    bridge_->SetBright(10);
    bridge_->SetContrast(20);
    bridge_->SetSaturation(30);
    bridge_->SetHue(40);
    bridge_->SetHue(100);   // mains frequency: not a hue
    bridge_->SetHue(1000);  // changes nothing
    bridge_->SetColor();
    const auto sent = device_->sent();
    // Two commands for two SetColor calls: SetBright and the other setters just keep their value
    // until SetColor sends it.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, 291);
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 50, 50, 50, 50}));
    // Eight zero bytes come first, then brightness, contrast, saturation and hue as one byte each.
    // The 40 in the last place shows that neither 100 nor 1000 replaced the kept hue.
    EXPECT_EQ(sent[1].payload, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 40}));
}

TEST_F(BridgeTest, SdFormatWaitsLong) {
    connect();
    EXPECT_EQ(bridge_->SetSDKFormat(), 0);
    const auto sent = device_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 777);
    // Three times the 8000 ms of most record setters. A shorter wait could give up while the
    // device is still formatting.
    EXPECT_EQ(sent[0].timeout_ms, 24000u);
}

TEST_F(BridgeTest, GetSDRecordInfGivesThePlanList) {
    RecordPlanEntry plan{};
    plan.channel = 0;
    plan.state = 3;
    plan.begin_hour = 8;
    plan.end_hour = 17;
    plan.end_min = 30;
    device_->answer(code::kGetRecordPlans, plan_list_answer({plan, plan}));
    connect();
    // The 2 is the argument of the request and not a count; it goes out as the four bytes checked
    // below. That two plans come back is due to the answer set above.
    const auto list = bridge_->GetSDRecordInf(2);
    ASSERT_EQ(list.result, 0);
    // The block is a 32-bit count followed by 48 bytes for each plan, so 4 + 2 * 48 = 100 bytes
    // here.
    ASSERT_EQ(list.block.size(), 4u + 2 * 48);
    EXPECT_EQ(platform::load_le32(list.block.data()), 2u);
    // Within a plan begin_hour is at byte 8, end_hour at 12 and end_min at 13; the added 4 skips
    // the count.
    EXPECT_EQ(list.block[4 + 8], 8);
    EXPECT_EQ(list.block[4 + 12], 17);
    EXPECT_EQ(list.block[4 + 13], 30);
    EXPECT_EQ(device_->sent()[0].payload, (std::vector<uint8_t>{2, 0, 0, 0}));

    device_->answer(code::kGetRecordPlans, {}, 6);
    // On failure the device's code is the result and the block is empty, so a caller must look at
    // result before reading a count from the block.
    const auto failed = bridge_->GetSDRecordInf(2);
    EXPECT_EQ(failed.result, 6);
    EXPECT_TRUE(failed.block.empty());
}

// ---- Device counts beyond the answer -----------------------------------------------
// The counts come from the device; nothing past the received bytes or past a
// record's slots is read (the sanitizer build would catch it).

std::vector<uint8_t> with_count(std::vector<uint8_t> answer, size_t offset, uint32_t count) {
    // Writes over four bytes in place, so offset + 4 must lie within the answer. The vector comes
    // by value, which leaves the caller's own copy as it was.
    platform::store_le32(answer.data() + offset, count);
    return answer;
}

TEST_F(BridgeTest, OversizedVideoParamCountReadsOnlyWhatCame) {
    auto answer = video_param_answer({video_param(1, 0, 2, 3, 640, 480, 25)});
    // The count claims a million entries while the bytes hold one. The text must follow the bytes
    // received.
    device_->answer(code::kGetVideoParamNew, with_count(answer, 0, 1000000));
    connect();
    EXPECT_EQ(bridge_->GetVideoParam("", "", "", ""), "#1#0#2#3#640#480#25");
}

TEST_F(BridgeTest, OversizedLogCountReadsOnlyWhatCame) {
    KVGetLogInfList one = sample_log();
    one.num = 1;
    // The largest signed 32-bit number: multiplied by an entry size in 32 bits it would overflow,
    // so a length check made that way could pass by mistake.
    device_->answer(code::kGetLogInfo, with_count(log_answer(one), 0, 0x7fffffff));
    connect();
    ASSERT_EQ(bridge_->SearchKVLOGInf(encode(KVSearchLOGInf{})), ".\\KVGetLogInfList.xin");
    const std::string text = read_exchange("KVGetLogInfList.xin");
    // The file holds the corrected count and not the device's, so a reader of the file does not
    // look for sections that are absent. Numbering starts at 0, so [LogInf=1] would be a second
    // entry.
    EXPECT_NE(text.find("num=1\r\n"), std::string::npos);
    EXPECT_EQ(text.find("[LogInf=1]"), std::string::npos);
}

TEST_F(BridgeTest, OversizedMotionCountsReadOnlyWhatCame) {
    KVMotionDetection motion = sample_motion();
    // One plan leaves 52 + 28 = 80 bytes in the answer, so the counts written below exceed both
    // the record's slots and the bytes received.
    motion.timenum = 1;
    auto answer = encode_detection(motion);
    // Three separate counts are spoiled: areas at byte 6, plans at byte 48, and the entries of
    // plan 0, which starts at byte 52 with its count four bytes in. Read as a signed 16-bit
    // number, 60000 would be -5536, so a check against the upper limit alone could miss it.
    platform::store_le16(answer.data() + 6, 60000);        // areanum
    platform::store_le32(answer.data() + 48, 0x7fffffff);  // timenum
    platform::store_le32(answer.data() + 52 + 4, 1000);    // entries of plan 0
    device_->answer(code::kGetMotionInfo, answer);
    connect();
    ASSERT_EQ(bridge_->GetMotionDetection(), ".\\KVMotionDetection.xin");
    const std::string text = read_exchange("KVMotionDetection.xin");
    // Areas are cut to the record's five slots, numbered 0 to 4, while plans are cut to the one
    // that was received.
    EXPECT_NE(text.find("areanum=5\r\n"), std::string::npos);
    EXPECT_NE(text.find("[KVAlarmArea=4]"), std::string::npos);
    EXPECT_EQ(text.find("[KVAlarmArea=5]"), std::string::npos);
    EXPECT_NE(text.find("timenum=1\r\n"), std::string::npos);
    EXPECT_EQ(text.find("[KVTimePlan=1]"), std::string::npos);
    // Plan 0 has no sixth entry, although its count said 1000.
    EXPECT_EQ(text.find("[KVDetectionTime0=5]"), std::string::npos);
}

TEST_F(BridgeTest, OversizedPlanCountReadsOnlyWhatCame) {
    device_->answer(code::kGetRecordPlans,
                    with_count(plan_list_answer({RecordPlanEntry{}}), 0, 1000000));
    connect();
    const auto list = bridge_->GetSDRecordInf(0);
    ASSERT_EQ(list.result, 0);
    EXPECT_EQ(list.block.size(), 4u + 48);
    // The count inside the returned block is lowered to match its 52 bytes, as the caller walks
    // the block by that count.
    EXPECT_EQ(platform::load_le32(list.block.data()), 1u);
}

TEST_F(BridgeTest, AnswersTooShortForTheirCountAreRefused) {
    // One byte short of each minimum: the motion record has a fixed part of 52 bytes that ends
    // with its plan count, and a plan list needs 4 bytes for its count.
    device_->answer(code::kGetMotionInfo, std::vector<uint8_t>(51));
    device_->answer(code::kGetRecordPlans, std::vector<uint8_t>(3));
    connect();
    EXPECT_EQ(bridge_->GetMotionDetection(), "");
    EXPECT_NE(bridge_->GetSDRecordInf(0).result, 0);
}

// ---- Setters that read their exchange file --------------------------------------------

TEST_F(BridgeTest, SetMotionDetectionReadsTheFileAndTheEditor) {
    test_support::write_text(exchange_file("KVMotionDetection.xin"),
                             "[KVMotionDetection]\r\nOpenIt=1\r\nchn=0\r\nemailNotification=1\r\n"
                             "triggerOutput=0\r\ntimenum=2\r\n"
                             "[KVTimePlan=0]\r\nweekInf=127\r\nnum=1\r\n"
                             "[KVDetectionTime0=0]\r\nfromhour=8\r\nfrommin=0\r\ntohour=9\r\n"
                             "[KVTimePlan=1]\r\nweekInf=3\r\nnum=0\r\n");
    // Each area is a sensitivity, a start x and y and an end x and y, while the record wants
    // sizes. The third gives Height 30 - 10 = 20 and Width 20 - 10 = 10.
    motion_areas_ = {{2, 1, 2, 11, 12}, {3, 0, 0, 5, 5}, {4, 10, 10, 20, 30}};
    connect();
    EXPECT_EQ(bridge_->SetMotionDetection(12345), 0);
    const auto sent = device_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 524);
    // The length follows the plan count: 52 fixed bytes and 28 for each of the two plans, 108 in
    // all. Areas do not change it, because their slots belong to the fixed part.
    ASSERT_EQ(sent[0].payload.size(), 52u + 2 * 28);
    KVMotionDetection r{};
    ASSERT_TRUE(p2precords::decode_detection(sent[0].payload, r));
    EXPECT_EQ(r.OpenIt, 1);
    EXPECT_EQ(r.areaResolutionType, 0);
    EXPECT_EQ(r.areanum, 3);
    EXPECT_EQ(r.areas[0].sen, 2);
    EXPECT_EQ(r.areas[0].startx, 1);
    EXPECT_EQ(r.areas[0].starty, 2);
    EXPECT_EQ(r.areas[0].Height, 10);
    EXPECT_EQ(r.areas[0].Width, 10);
    EXPECT_EQ(r.areas[2].Height, 20);
    EXPECT_EQ(r.timenum, 2);
    EXPECT_EQ(r.plans[0].weekInf, 127);
    EXPECT_EQ(r.plans[1].weekInf, 3);
    EXPECT_EQ(r.plans[0].num, 1);
    EXPECT_EQ(r.plans[0].entries[0].fromhour, 8);
    EXPECT_EQ(r.plans[0].entries[0].tohour, 9);
    // A missing time becomes 100, which no hour or minute can be, so it stays distinct from a real
    // 0.
    EXPECT_EQ(r.plans[0].entries[0].tomin, 100);  // missing
}

// A file without a plan count sends the fixed part alone, never a negative
// length; more than five editor areas send five.
TEST_F(BridgeTest, SetMotionDetectionWithoutAFile) {
    // No exchange file is written in this test, and the seven areas are two more than the record
    // has slots for.
    motion_areas_.assign(7, veltro::settings::MotionArea{1, 0, 0, 1, 1});
    connect();
    EXPECT_EQ(bridge_->SetMotionDetection(0), 0);
    const auto sent = device_->sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].payload.size(), 52u);
    EXPECT_EQ(sent[0].payload[0], 0xFF);  // OpenIt missing: -1
    EXPECT_EQ(platform::load_le16(sent[0].payload.data() + 6), 5);
    // The missing plan count is sent as 0, unlike the missing OpenIt, because it also decides the
    // length of the payload.
    EXPECT_EQ(platform::load_le32(sent[0].payload.data() + 48), 0u);
}

TEST_F(BridgeTest, SetSoundAndI2ODetectionReadTheirFiles) {
    test_support::write_text(exchange_file("KVSoundDetection.xin"),
                             "[KVSoundDetection]\r\nOpenIt=1\r\nchn=0\r\nsen=60\r\n"
                             "emailNotification=0\r\ntriggerOutput=1\r\nnum=1\r\n"
                             "[KVTimePlan=0]\r\nweekInf=31\r\nnum=1\r\n");
    test_support::write_text(exchange_file("KVI2ODetection.xin"),
                             "[KVI2ODetection]\r\nOpenInputDetection=1\r\nInputchn=2\r\nnum=0\r\n");
    connect();
    EXPECT_EQ(bridge_->SetSoundDetection(0), 0);
    EXPECT_EQ(bridge_->SetI2ODetection(0), 0);
    const auto sent = device_->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, 537);
    // The fixed part of the sound record is 60 bytes, and one plan adds 28.
    ASSERT_EQ(sent[0].payload.size(), 60u + 28);
    KVSoundDetection sound{};
    ASSERT_TRUE(p2precords::decode_detection(sent[0].payload, sound));
    EXPECT_EQ(sound.sen, 60);
    EXPECT_EQ(sound.triggerOutput, 1);
    EXPECT_EQ(sound.plans[0].weekInf, 31);
    // The plan claims one entry but the file has no [KVDetectionTime0=0] section, so the entry is
    // sent with its times marked as missing.
    EXPECT_EQ(sound.plans[0].entries[0].fromhour, 100);  // missing
    EXPECT_EQ(sent[1].code, 529);
    // With num=0 the input record is its 16 fixed bytes alone.
    ASSERT_EQ(sent[1].payload.size(), 16u);
    EXPECT_EQ(sent[1].payload[0], 1);
    EXPECT_EQ(sent[1].payload[1], 2);
    EXPECT_EQ(sent[1].payload[2], 100);  // missing
}

// The motion getter's output is what its setter reads back.
TEST_F(BridgeTest, MotionFileRoundTrip) {
    device_->answer(code::kGetMotionInfo, encode_detection(sample_motion()));
    connect();
    ASSERT_FALSE(bridge_->GetMotionDetection().empty());
    EXPECT_EQ(bridge_->SetMotionDetection(0), 0);
    const auto sent = device_->sent();
    KVMotionDetection r{};
    // The getter's request is in the list too, so the setter's record is the last one. Areas are
    // not compared, because the setter takes them from motion_areas_ and not from the file.
    ASSERT_TRUE(p2precords::decode_detection(sent.back().payload, r));
    const KVMotionDetection expected = sample_motion();
    EXPECT_EQ(r.timenum, expected.timenum);
    EXPECT_EQ(r.plans[0].num, 2);
    EXPECT_EQ(r.plans[0].entries[1].frommin, 15);
    EXPECT_EQ(r.plans[1].weekInf, 65);
}

// ---- Password change ----------------------------------------------------------------------

TEST_F(BridgeTest, ModifyAdminPwdOverP2p) {
    // No connect() comes first: the password change opens a connection of its own and closes it
    // again, and it must not leave a settings connection behind.
    EXPECT_EQ(bridge_->ModifyAdminPwd("", "LocalDS0000000001", 0, "admin", "old", "new1"), 0u);
    ASSERT_EQ(connector_->requests.size(), 1u);
    EXPECT_EQ(connector_->requests[0].purpose, veltro::settings::ConnectPurpose::kTemporary);
    EXPECT_EQ(connector_->requests[0].device_id, "LocalDS0000000001");
    EXPECT_EQ(connector_->open_connections(), 0);
    const auto sent = device_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 326);
    // The payload is the new password with its closing NUL. The old password is not in it; it
    // serves for the login.
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{'n', 'e', 'w', '1', 0}));
    EXPECT_FALSE(bridge_->HasSettingsConnection());

    device_->answer(code::kChangePassword, {}, 9);
    EXPECT_EQ(bridge_->ModifyAdminPwd("", "DS0000000001", 0, "admin", "old", "new1"), 9u);
    connector_->fail_with = 2015;
    // A failed connection gives 1 whatever the connector's code was, while a refusal by the device
    // comes back as it is, like the 9 above.
    EXPECT_EQ(bridge_->ModifyAdminPwd("", "DS0000000001", 0, "admin", "old", "new1"), 1u);
}

// Each row spoils one of the three texts and leaves the other two acceptable, so a refusal can be
// traced to a single check.
struct RefusedCredentials {
    std::string name;
    std::string user;
    std::string password;
    std::string new_password;
};

void PrintTo(const RefusedCredentials& c, std::ostream* os) {
    *os << c.name;
}

class RefusedPasswordChange : public BridgeTest,
                              public ::testing::WithParamInterface<RefusedCredentials> {};

TEST_P(RefusedPasswordChange, SendsNothing) {
    const auto& c = GetParam();
    // Both routes are tried, P2P with port 0 and CTP with a port, as the texts must be refused on
    // either one.
    for (uint16_t port : {uint16_t{0}, uint16_t{8001}})
        EXPECT_EQ(
            bridge_->ModifyAdminPwd("", "DS0000000001", port, c.user, c.password, c.new_password),
            1u);
    // The result 1 also stands for a failed connection, so the empty request list is what shows
    // that the texts were refused first.
    EXPECT_TRUE(connector_->requests.empty());
    EXPECT_TRUE(device_->sent().empty());
}

// The CTP command is a line of the form "-add admin:new1:1". A colon would shift its fields, as
// "a:b" would make "-add admin:a:b:1", and a CR or LF would end the line early. The NUL row gives
// its length of 3 to keep the character after the NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedPasswordChange,
    ::testing::Values(RefusedCredentials{"NewWithCr", "admin", "old", "a\rb"},
                      RefusedCredentials{"NewWithLf", "admin", "old", "a\nb"},
                      RefusedCredentials{"NewWithNul", "admin", "old", std::string("a\0b", 3)},
                      RefusedCredentials{"NewWithColon", "admin", "old", "a:b"},
                      RefusedCredentials{"UserWithColon", "ad:min", "old", "new"},
                      RefusedCredentials{"UserWithLf", "admin\n", "old", "new"},
                      RefusedCredentials{"PasswordWithColon", "admin", "o:ld", "new"},
                      RefusedCredentials{"PasswordWithCr", "admin", "old\r", "new"}),
    [](const auto& info) { return info.param.name; });

// Stands in for the CTP password change: it connects to nothing, keeps the arguments of each call
// and returns the result that the test has set.
class RecordingChanger final : public veltro::settings::CtpPasswordChanger {
public:
    uint32_t change(const std::string& host, uint16_t port, const std::string& user,
                    const std::string& password, const std::string& admin_user,
                    const std::string& new_password) override {
        // The port is turned into text so that one list can hold all six arguments; index 4 is the
        // account whose password is changed.
        calls.push_back({host, std::to_string(port), user, password, admin_user, new_password});
        return result;
    }
    std::vector<std::vector<std::string>> calls;
    uint32_t result = 0;
};

TEST_F(BridgeTest, ModifyAdminPwdOverCtpUsesTheSuperuserSetting) {
    auto changer = std::make_shared<RecordingChanger>();
    veltro::settings::SettingsBridgeOptions options;
    options.connector = connector_;
    options.ctp_password = changer;
    // The changer is handed over at construction, so this test needs its own bridge. It shares the
    // fixture's connector to show that the CTP route makes no request there.
    SettingsBridge bridge(std::move(options));
    EXPECT_EQ(bridge.ModifyAdminPwd("", "10.0.0.5", 8001, "admin", "old", "new1"), 0u);
    // Set between two calls on the same bridge: the first uses "admin" and the second "root", so
    // the setting is read at each call and not once at construction.
    ASSERT_TRUE(platform::registry::RegistryKey::ocx().set_string("AdminUser", "root"));
    changer->result = 7;
    EXPECT_EQ(bridge.ModifyAdminPwd("", "10.0.0.5", 8001, "admin", "old", "new2"), 7u);
    ASSERT_EQ(changer->calls.size(), 2u);
    EXPECT_EQ(changer->calls[0],
              (std::vector<std::string>{"10.0.0.5", "8001", "admin", "old", "admin", "new1"}));
    EXPECT_EQ(changer->calls[1][4], "root");
    EXPECT_TRUE(connector_->requests.empty());
}

// ---- Members kept for old callers -------------------------------------------------------

TEST_F(BridgeTest, OldMembersTouchNoDevice) {
    // Connected on purpose: without a connection an empty list would prove nothing about these
    // members.
    connect();
    EXPECT_EQ(bridge_->SetKvInfo("a", "b", "c", "d", "e", "f", "g"), 0u);
    EXPECT_EQ(bridge_->GetSearchListRecord1("a", "b", "c", "d", 0), 1);
    EXPECT_TRUE(device_->sent().empty());
}

// ---- Threads ---------------------------------------------------------------------

// Members keep the connection they started with alive while another thread
// replaces it: each call either finds a connection and completes on it, or
// finds none (between the close and the new connect) and sends nothing.
TEST_F(BridgeTest, MembersRunWhileTheConnectionIsReplaced) {
    device_->answer(code::kGetNetInfo, encode(sample_net()));
    // Recording is off because hundreds of requests would otherwise pile up in the fake device's
    // list.
    device_->set_recording(false);
    connect();
    std::atomic<bool> stop{false};
    // Replaces the connection up to 200 times and checks the flag before each turn, so it ends
    // soon after the main loop is done.
    std::thread replacer([&] {
        for (int i = 0; i < 200 && !stop.load(); ++i)
            bridge_->ConnectDevice("", "DS0000000001", 0, "admin", "pw");
    });
    // Counted here and checked after the join. A fatal assertion in the loop would leave the test
    // with the thread still joinable, and destroying such a thread ends the program.
    int unexpected = 0;
    for (int i = 0; i < 200; ++i) {
        const std::string path = bridge_->GetKVNetInfo();
        if (!path.empty() && path != ".\\KVNetInfo.xin") ++unexpected;
    }
    stop.store(true);
    replacer.join();
    EXPECT_EQ(unexpected, 0);
    // All replaced connections are closed by now, also those that a running member had kept alive,
    // and just the last one remains.
    EXPECT_EQ(connector_->open_connections(), 1);
    EXPECT_EQ(bridge_->GetKVNetInfo(), ".\\KVNetInfo.xin");
}

// ---- Memory -------------------------------------------------------------------------------

size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // Bytes handed out by malloc and not yet freed. The fields of mallinfo2 are size_t, so they do
    // not wrap on a large heap as the int fields of mallinfo do.
    return mallinfo2().uordblks;
#endif
}

// Every plan list goes to its caller and nothing stays behind: 10,000 calls
// leave the heap where it was.
TEST_F(BridgeTest, RecordPlanListsLeaveMemoryFlat) {
    RecordPlanEntry plan{};
    plan.state = 3;
    device_->answer(code::kGetRecordPlans, plan_list_answer({plan, plan, plan}));
    // Requests kept by the fake device would grow the heap and look like a leak in the bridge.
    device_->set_recording(false);
    connect();
    // One call before the first measurement, so that memory allocated once on first use is not
    // counted as growth.
    ASSERT_EQ(bridge_->GetSDRecordInf(0).result, 0);
    const size_t before = allocated_bytes();
    size_t plans = 0;
    for (int i = 0; i < 10000; ++i)
        plans += bridge_->GetSDRecordInf(0).block.size();
    // Proves that every call gave its full block: 4 + 3 * 48 = 148 bytes, 1,480,000 in total.
    // Calls that failed would leave the heap flat too.
    EXPECT_EQ(plans, 10000u * (4 + 3 * 48));
    const size_t after = allocated_bytes();
    // The margin of 64 KiB allows for small changes in the heap. Losing one 148-byte block per
    // call would add about 1.4 MiB and fail clearly.
    EXPECT_LT(after, before + 64 * 1024) << "before " << before << ", after " << after;
#if defined(__SANITIZE_ADDRESS__)
    // Asks the leak checker now, without ending the process; a result other than 0 means that it
    // found lost memory.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace veltro_settings_test
