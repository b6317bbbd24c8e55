// Record answers: decoded from the device's bytes field by field over the
// caller's record; short answers change only what they reach, long ones are
// cut, texts from the device pass through byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/halvex_commands/command_fixture.h"
#include "tests/halvex_commands/sample_records.h"

namespace halvex_test {
namespace {

struct RecordAnswerCase {
    std::string name;
    uint16_t code;
    ByteVec answer;
    // Runs the getter on a zeroed record; true when it equals the sample.
    std::function<bool(P2pConnection*, int*)> call;
};

template <class T>
RecordAnswerCase record_case(std::string name, uint16_t code, const Sample<T>& sample,
                             int (*getter)(P2pConnection*, T*)) {
    // The lambda keeps its own copies of the sample and the getter, so a case stays valid after
    // record_case returns.
    return {name, code, sample.golden, [sample, getter](P2pConnection* c, int* result) {
                // memcmp compares padding as well, so the record must start zeroed rather than
                // hold stack leftovers.
                auto record = zeroed<T>();
                *result = getter(c, &record);
                return std::memcmp(&record, &sample.record, sizeof record) == 0;
            }};
}

// Codes 327 and 338 share one sample, which compiles only because both getters take the same
// record type.
std::vector<RecordAnswerCase> record_cases() {
    return {
        record_case("Wifi", 322, sample_wifi(), KVP2pCmdGetWifi),
        record_case("BaseInfo", 327, sample_base_info(), KVP2pCmdGetBaseInfo),
        record_case("BaseInfoNew", 338, sample_base_info(), KVP2pCmdGetBaseInfoNew),
        record_case("Mail", 512, sample_mail(), KVP2pCmdGetMailInfo),
        record_case("Osd", 514, sample_osd(), KVP2pCmdGetOSDInfo),
        record_case("Net", 516, sample_net_info(), KVP2pCmdGetNetInfo),
        record_case("Time", 519, sample_time(), KVP2pCmdGetTimeInfo),
        record_case("Cover", 530, sample_cover(), KVP2pCmdGetCoverDetectionInfo),
        record_case("TimingCapture", 532, sample_timing_capture(), KVP2pCmdGetTimingCaptureInfo),
        record_case("TimingRecord", 534, sample_timing_record(), KVP2pCmdGetTimingRecordInfo),
        record_case("CloudAlarm", 562, sample_cloud_alarm(), KVP2pCmdGetCloudAlarmInfo),
    };
}

class RecordAnswer : public CommandTest, public ::testing::WithParamInterface<RecordAnswerCase> {};

TEST_P(RecordAnswer, DecodesEveryFieldAtItsOffset) {
    const auto& c = GetParam();
    int result = -1;
    bool equal = false;
    // The lambda writes result and equal by reference; they may be read only after finish(), and
    // until then the test plays the device with expect_request() and answer(). It returns 0
    // because the getter's own result is checked separately.
    auto call = start([&](P2pConnection* conn) {
        equal = c.call(conn, &result);
        return 0;
    });
    answer(expect_request(c.code), c.answer);
    call->finish();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(equal);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordAnswer, ::testing::ValuesIn(record_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(CommandTest, ShortAnswerFillsOnlyItsLength) {
    kcs_video_param param;
    // 0xEE marks bytes the answer does not reach: eight bytes arrive, so positions 8 and 9 must
    // still hold it.
    std::memset(param.bytes, 0xEE, sizeof param.bytes);
    auto call = start([&](P2pConnection* c) {
        const kcs_chnvideo which{0, 0};
        return KVP2pCmdGetVideoParam(c, &which, &param);
    });
    answer(expect_request(288), pattern(8));
    ASSERT_EQ(call->finish(), 0);
    const ByteVec got(param.bytes, param.bytes + 10);
    EXPECT_EQ(got, (ByteVec{1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE}));
}

TEST_F(CommandTest, ShortAnswerLeavesLaterFieldsOfTheRecord) {
    auto net = sample_net_info().record;
    auto call = start([&](P2pConnection* c) { return KVP2pCmdGetNetInfo(c, &net); });
    // IpType, DnsType and the first 6 bytes of cIp.
    answer(expect_request(516), layout(10, {{0, le16(0)}, {2, le16(1)}, {4, chars("10.0.0")}}));
    ASSERT_EQ(call->finish(), 0);
    EXPECT_EQ(net.IpType, 0);
    EXPECT_EQ(net.DnsType, 1);
    // Six characters arrive without a terminator, so they replace the first six of the sample's
    // address and its last six remain, giving a mixed text.
    EXPECT_STREQ(net.cIp, "10.0.08.1.10");  // the rest of the field stayed
    EXPECT_STREQ(net.cNetMask, "255.255.255.0");
    EXPECT_EQ(net.chttpPort, 8080);
}

TEST_F(CommandTest, LongAnswerIsCutAtTheRecord) {
    KVDeviceState state{};
    auto call = start([&](P2pConnection* c) { return KVP2pCmdGetDevState(c, &state); });
    // 100 bytes come in, and the first four, 01 02 03 04, make 0x04030201. The call still
    // succeeds; the surplus is dropped.
    answer(expect_request(544), pattern(100, 1));
    ASSERT_EQ(call->finish(), 0);
    EXPECT_EQ(state.state, 0x04030201);
}

// A text the device fills to the end of its field (no NUL) comes through
// whole: a reader bounds it with the field's size. Writing back what was
// read gives the device the very bytes it sent.
struct FullTextCase {
    std::string name;
    ByteVec answer;  // a whole Wi-Fi record
};

class FullText : public CommandTest, public ::testing::WithParamInterface<FullTextCase> {};

TEST_P(FullText, WifiRecordReadAndWrittenBackUnchanged) {
    const ByteVec& sent = GetParam().answer;
    auto wifi = zeroed<_tagWifiSetting>();
    auto get = start([&](P2pConnection* c) { return KVP2pCmdGetWifi(c, &wifi); });
    answer(expect_request(322), sent);
    ASSERT_EQ(get->finish(), 0);
    // Compared over the full field size, because a 32-character name leaves no NUL and a string
    // comparison would run on into the key.
    EXPECT_EQ(ByteVec(wifi.ssid, wifi.ssid + sizeof wifi.ssid),
              ByteVec(sent.begin(), sent.begin() + 32));
    EXPECT_EQ(ByteVec(wifi.key, wifi.key + sizeof wifi.key),
              ByteVec(sent.begin() + 32, sent.begin() + 64));
    // Sends the very record that was read, so any terminator or clean-up added while decoding
    // would change the 68 bytes and fail the comparison below.
    auto set = start([&](P2pConnection* c) { return KVP2pCmdSetWifi(c, &wifi); });
    const auto request = expect_request(323);
    EXPECT_EQ(request.payload, sent);
    answer(request, {});
    EXPECT_EQ(set->finish(), 0);
}

// Name at 0, key at 32 and a 32-bit value at 64 make the 68 bytes; a text of 32 characters ends
// exactly where the next field begins.
ByteVec wifi_record(const std::string& ssid, const std::string& key) {
    return layout(68, {{0, chars(ssid)}, {32, chars(key)}, {64, le32(3)}});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FullText,
    ::testing::Values(FullTextCase{"NameAndKeyFillTheirFields",
                                   wifi_record(std::string(32, 'N'), std::string(32, 'K'))},
                      FullTextCase{"NameFillsItsField", wifi_record(std::string(32, 'N'), "key")},
                      FullTextCase{"KeyFillsItsField", wifi_record("home", std::string(32, 'K'))},
                      FullTextCase{"ShortTexts", wifi_record("home", "key")}),
    [](const auto& info) { return info.param.name; });

TEST_F(CommandTest, ValueAnswersAreLittleEndian) {
    int value = 0;
    auto call = start([&](P2pConnection* c) { return KVP2pCmdGetRotation(c, 1, &value); });
    // 34 12 FF FF reads as 0xFFFF1234, which is negative as an int; the value must fill all 32
    // bits, not stop at 16.
    answer(expect_request(324), {0x34, 0x12, 0xFF, 0xFF});
    ASSERT_EQ(call->finish(), 0);
    EXPECT_EQ(value, static_cast<int32_t>(0xFFFF1234));
}

TEST_F(CommandTest, WifiListTakesTheCallersCapacity) {
    uint8_t buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    // Goes in as the capacity, 4 less than the buffer, and comes back as the number of bytes
    // written. The answer brings 20 bytes in two parts, so the last 8 are dropped and the 4 bytes
    // behind the capacity stay 0xEE.
    unsigned int length = 12;
    auto call = start([&](P2pConnection* c) {
        return KVP2pCmdListWifiAp(c, reinterpret_cast<CmdListWifiApResp*>(buffer), &length);
    });
    const auto request = expect_request(321);
    // The final false marks a part that is not the last, so the call must go on collecting; the
    // second part starts at value 11 to show that it is appended.
    answer(request, pattern(10), 0, false);
    answer(request, pattern(10, 11));
    ASSERT_EQ(call->finish(), 0);
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(ByteVec(buffer, buffer + 16),
              (ByteVec{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE}));
}

}  // namespace
}  // namespace halvex_test
