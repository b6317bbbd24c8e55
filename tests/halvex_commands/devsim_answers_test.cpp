// devsim's P2P answers, reached through the command functions: every
// command is answered with a record of its exact size, set commands change
// what later gets return (on every link of the device), events come on
// demand and on a timer, and the command-side faults show as they should.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/p2precords/command_codes.h"
#include "tests/halvex_commands/command_cases.h"
#include "tests/halvex_commands/command_fixture.h"
#include "tests/halvex_commands/devsim_fixture.h"
#include "tests/halvex_commands/sample_records.h"

namespace halvex_test {
namespace {

// Runs the client's command functions against an in-process simulated device that answers by
// itself, so most tests simply call a command and check its result. The fixture loads the device's
// answers, opens one link and tears both down; tests that need a second link, other faults or an
// event timer open their own. Links of one SimulatedDevice share a single answers object, which is
// how a record set on one link can be read on another. Events arrive through a callback that
// appends to a locked log, which the tests poll.
class DevsimTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(device_.load(&error)) << error;
        conn_ = device_.connect();
        ASSERT_NE(conn_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, so the connection may still be null here.
        if (conn_) KVP2pConnDestroy(conn_);
        device_.stop();
    }
    // Static, because it already runs in the initializer of `device_`, before the fixture is
    // complete.
    static devsim::P2pAnswerConfig config() {
        devsim::P2pAnswerConfig c;
        c.answer_chunk = 100;  // every longer answer comes in chunks
        return c;
    }

    SimulatedDevice device_{config()};
    P2pConnection* conn_ = nullptr;
};

class DevsimCommand : public DevsimTest, public ::testing::WithParamInterface<CommandCase> {};

// The device takes each request at its exact size and answers it in a form
// the command function accepts. Without a clip the device has no recording
// to play back.
TEST_P(DevsimCommand, AnswersEveryRequestOfTheExactSize) {
    const CommandCase& c = GetParam();
    const bool missing =
        c.name == "PlayBackVideo" || c.name == "PlayBackSelectTime" || c.name == "LocateAndPlay";
    // The three playback commands need a recording, so the device refuses them and the call
    // returns its status 4; the other commands must return 0.
    const int expected = missing ? 4 : 0;
    EXPECT_EQ(c.call(conn_), expected);
    if (!c.send_only) {
        // Each case gets a fresh fixture and device, so the counter covers this one command: 1 for
        // the refused playbacks, 0 otherwise.
        EXPECT_EQ(device_.answers().counters().refused, expected ? 1u : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(AllCommands, DevsimCommand, ::testing::ValuesIn(command_cases()),
                         [](const auto& info) { return info.param.name; });

// Compares raw bytes, padding included, so records should start from zeroed memory. It reads
// sizeof(T) bytes on both sides, whatever length a command reported, so a pointer's block must
// hold the whole type.
template <class T>
void expect_same(const T& a, const T& b) {
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST_F(DevsimTest, SetRecordsComeBackOnAnotherLink) {
    const auto net = sample_net_info().record;
    const auto mail = sample_mail().record;
    const auto motion = sample_motion(3).record;
    const auto sound = sample_sound(2).record;
    const auto i2o = sample_i2o(1).record;
    const auto plans = sample_record_plans().record;
    ASSERT_EQ(KVP2pCmdSetNetInfo(conn_, &net), 0);
    ASSERT_EQ(KVP2pCmdSetMailInfo(conn_, &mail), 0);
    ASSERT_EQ(KVP2pCmdSetMotionInfo(conn_, &motion), 0);
    ASSERT_EQ(KVP2pCmdSetSoundDetectionInfo(conn_, &sound), 0);
    ASSERT_EQ(KVP2pCmdSetI2OInfo(conn_, &i2o), 0);
    // The set function takes a non-const pointer, so it gets a copy and `plans` stays the
    // reference for the comparison below.
    auto plans_copy = plans;
    ASSERT_EQ(KVP2pSetRecordInf(conn_, &plans_copy), 0);

    // The first link stays open; the values read here can only come from state that the device
    // keeps across its links.
    P2pConnection* settings = device_.connect();
    ASSERT_NE(settings, nullptr);
    auto got_net = zeroed<KVNetInfo>();
    auto got_mail = zeroed<KVMailInfo>();
    ASSERT_EQ(KVP2pCmdGetNetInfo(settings, &got_net), 0);
    ASSERT_EQ(KVP2pCmdGetMailInfo(settings, &got_mail), 0);
    expect_same(got_net, net);
    expect_same(got_mail, mail);

    KVMotionDetection* got_motion = nullptr;
    unsigned int length = 0;
    ASSERT_EQ(KVP2pCmdGetMotionInfo(settings, &got_motion, &length), 0);
    // The length counts the plans sent, not the record's capacity: 52 + 3 * 28 = 136 bytes. The
    // getter hands over a malloc'ed block, which the caller frees.
    EXPECT_EQ(length, 52u + 3 * 28);
    expect_same(*got_motion, motion);
    std::free(got_motion);
    KVSoundDetection* got_sound = nullptr;
    ASSERT_EQ(KVP2pCmdGetSoundDetectionInfo(settings, &got_sound, &length), 0);
    expect_same(*got_sound, sound);
    std::free(got_sound);
    KVI2ODetection* got_i2o = nullptr;
    ASSERT_EQ(KVP2pCmdGetI2OInfo(settings, &got_i2o, &length), 0);
    expect_same(*got_i2o, i2o);
    std::free(got_i2o);

    CmdGetRecordPlanListResp* got_plans = nullptr;
    ASSERT_EQ(KVP2pGetRecordInf(settings, 0, &got_plans, &length), 0);
    EXPECT_EQ(length, 4u + 48);
    // Must stop the test on a wrong count, as the next line reads the first plan. The length above
    // is the 4-byte count plus one 48-byte plan.
    ASSERT_EQ(got_plans->count, 1);
    expect_same(got_plans->plans[0], plans.plans[0]);
    std::free(got_plans);
    KVP2pConnDestroy(settings);
}

// A 32-octet Wi-Fi name and key fill their fields: stored and read back
// whole, as a device of another make keeps them.
TEST_F(DevsimTest, WifiTextsThatFillTheirFieldsComeBackWhole) {
    auto wifi = zeroed<_tagWifiSetting>();
    // Fills the field to its last byte, leaving no room for a terminating zero.
    std::memset(wifi.ssid, 'N', sizeof wifi.ssid);
    std::memset(wifi.key, 'K', sizeof wifi.key);
    wifi.security = 4;
    ASSERT_EQ(KVP2pCmdSetWifi(conn_, &wifi), 0);
    auto got = zeroed<_tagWifiSetting>();
    ASSERT_EQ(KVP2pCmdGetWifi(conn_, &got), 0);
    // strnlen is bounded by the field, since there is no terminator to stop at; a result equal to
    // the size means that no byte was replaced by a zero.
    EXPECT_EQ(strnlen(got.ssid, sizeof got.ssid), sizeof got.ssid);
    EXPECT_EQ(strnlen(got.key, sizeof got.key), sizeof got.key);
    expect_same(got, wifi);
}

// "00:11:22:33:44:55"
bool mac_shaped(const std::string& t) {
    // Six pairs of digits and five colons make 17 characters, with the colons at indexes 2, 5, 8,
    // 11 and 14.
    if (t.size() != 17) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (i % 3 == 2 ? t[i] != ':' : !std::isxdigit(static_cast<unsigned char>(t[i])))
            return false;
    return true;
}

// "2.1.0", "V2.1.0", "P2P 1.0": digits and dots at the end, one dot at least.
bool version_shaped(const std::string& t) {
    // Takes the tail after the last character that is neither digit nor dot: "P2P 1.0" splits at
    // the space and leaves "1.0", while "2.1.0" has no such character and is taken whole. A text
    // ending in a letter leaves an empty tail and fails.
    const size_t start = t.find_last_not_of("0123456789.");
    const std::string number = start == std::string::npos ? t : t.substr(start + 1);
    return !number.empty() && std::isdigit(static_cast<unsigned char>(number.front())) &&
           number.find('.') != std::string::npos && number.back() != '.';
}

// The base information's texts stand where its readers take them from:
// platform identifier, platform version, user, serial number, MAC address,
// device name, firmware version.
TEST_F(DevsimTest, BaseInformationTextsStandInTheirPlaces) {
    auto info = zeroed<CmdGetBaseInfo>();
    ASSERT_EQ(KVP2pCmdGetBaseInfo(conn_, &info), 0);
    // Takes the field by reference to keep its array size, so a text that fills its field without
    // a terminator is still read within bounds.
    auto text = [](const auto& field) { return std::string(field, strnlen(field, sizeof field)); };
    EXPECT_GE(text(info.text0).size(), 6u) << "a platform identifier: " << text(info.text0);
    EXPECT_TRUE(version_shaped(text(info.text1))) << text(info.text1);
    EXPECT_EQ(text(info.text2), "admin");
    // The same serial number and user that SimulatedDevice::connect() puts into the link's
    // information.
    EXPECT_EQ(text(info.text3), "DS0000000001") << "the device's serial number";
    EXPECT_TRUE(mac_shaped(text(info.text4))) << text(info.text4);
    EXPECT_FALSE(text(info.text5).empty()) << "a device name";
    // The name must not look like a version, so a swap with the firmware version in the next field
    // is noticed.
    EXPECT_FALSE(version_shaped(text(info.text5))) << text(info.text5);
    EXPECT_TRUE(version_shaped(text(info.text6))) << text(info.text6);
}

TEST_F(DevsimTest, RecordingsAreFoundByPageAndPlayedBack) {
    CmdSearchRecordReq search = sample_search().record;
    // Pages count from 1. With 6 recordings and 4 to a page, page 2 starts at recording (2 - 1) *
    // 4 + 1 = 5 and holds the last 2, so the answer is 12 + 2 * 20 = 52 bytes.
    search.record_count = 4;
    search.page = 2;
    CmdGetListSearchReocrdResp* list = nullptr;
    unsigned int length = 0;
    ASSERT_EQ(KVP2pGetRecordlListByTime(conn_, &search, &list, &length), 0);
    EXPECT_EQ(list->total, 6);
    EXPECT_EQ(list->first, 5);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(length, 12u + 2 * 20);
    // Copied out before the list is freed, because the playback request and the date check below
    // still use it. It is the sixth recording, and its first device word is 5.
    const CmdPlayBackReq entry = list->entries[1];
    std::free(list);
    EXPECT_EQ(entry.device_word[0], 5u);
    // Without a clip the device has nothing to play.
    EXPECT_EQ(KVP2pPlayBackVideo(conn_, &entry), 4);

    CmdListDateResp* days = nullptr;
    ASSERT_EQ(KVP2pCmdGetDateList(conn_, &days, &length), 0);
    EXPECT_EQ(days->count, 3);
    // The last of the three dates must be the day of the last recording.
    EXPECT_EQ(days->dates[2].mday, entry.mday);
    std::free(days);
}

TEST_F(DevsimTest, SnapshotIsAJpegInChunks) {
    // The process id keeps test processes that run side by side from writing the same file.
    const std::string path =
        ::testing::TempDir() + "devsim-snapshot-" + std::to_string(getpid()) + ".jpg";
    ASSERT_EQ(KVP2pCmdSnapshot(conn_, path.c_str()), 0);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t head[3] = {};
    EXPECT_EQ(std::fread(head, 1, 3, f), 3u);
    std::fseek(f, 0, SEEK_END);
    // The fixture's answers are cut at 100 bytes, so more than 300 bytes need at least four
    // chunks.
    EXPECT_GT(std::ftell(f), 300);  // more than three chunks
    std::fclose(f);
    std::remove(path.c_str());
    // A JPEG stream starts with the marker FF D8. The buffer was zeroed, so a failed read cannot
    // match by chance.
    EXPECT_EQ(head[0], 0xFF);
    EXPECT_EQ(head[1], 0xD8);
}

// Events are appended while the test is polling, so both sides take the mutex. Code and length are
// pushed under one lock, so whoever sees a new size also finds the matching length.
struct EventLog {
    std::mutex mutex;
    std::vector<int> codes;
    std::vector<int> lengths;
    size_t size() {
        std::lock_guard lock(mutex);
        return codes.size();
    }
};

void on_event(int code, const void*, int length, void* user) {
    auto* log = static_cast<EventLog*>(user);
    std::lock_guard lock(log->mutex);
    log->codes.push_back(code);
    log->lengths.push_back(length);
}

TEST_F(DevsimTest, EventsOnDemandReachEveryLink) {
    P2pConnection* second = device_.connect();
    EventLog first_log;
    EventLog second_log;
    ASSERT_EQ(KVP2pConnSetEventCallback(conn_, on_event, &first_log), 0);
    ASSERT_EQ(KVP2pConnSetEventCallback(second, on_event, &second_log), 0);
    // A command on each, so both links have their handlers.
    ASSERT_EQ(KVP2pCmdReboot(conn_), 0);
    ASSERT_EQ(KVP2pCmdReboot(second), 0);
    // The argument is the event code that the logs must show; the result is the number of links
    // reached, here the fixture's and the second one.
    EXPECT_EQ(device_.answers().raise_event(2), 2);
    ASSERT_TRUE(wait_until([&] { return first_log.size() == 1 && second_log.size() == 1; }));
    EXPECT_EQ(first_log.codes[0], 2);
    EXPECT_EQ(first_log.lengths[0], 4);
    KVP2pConnDestroy(second);
}

class DevsimTimedEvents : public DevsimTest {
protected:
    // Left empty so the fixture's own device is neither loaded nor connected: its configuration is
    // fixed at construction and has no event timer. TearDown copes, as `conn_` stays null and
    // there are no links to stop.
    void SetUp() override {}
};

TEST_F(DevsimTimedEvents, EventsOnATimerCycleThroughTheCodes) {
    auto c = config();
    c.event_every_ms = 5;
    SimulatedDevice device(c);
    std::string error;
    ASSERT_TRUE(device.load(&error));
    P2pConnection* conn = device.connect();
    EventLog log;
    ASSERT_EQ(KVP2pConnSetEventCallback(conn, on_event, &log), 0);
    // Four events in a row give three steps, enough to include the wrap from 3 back to 1 whatever
    // code came first.
    ASSERT_TRUE(wait_until([&] { return log.size() >= 4; }));
    // The connection goes before the log is read, since the loop below reads the codes without the
    // mutex and relies on no more events being added.
    KVP2pConnDestroy(conn);
    device.stop();
    // Events that came before the callback was set were queued, not lost:
    // the ones seen follow the cycle 1, 2, 3.
    for (size_t i = 1; i < log.codes.size(); ++i)
        EXPECT_EQ(log.codes[i], log.codes[i - 1] % 3 + 1);
}

TEST(DevsimFaults, StaleAnswersDoNotReachTheCaller) {
    devsim::P2pAnswerConfig c;
    c.faults = devsim::kAnswerFaultStale;
    SimulatedDevice device(c);
    std::string error;
    ASSERT_TRUE(device.load(&error));
    P2pConnection* conn = device.connect();
    // Alternates two commands with different answers over several rounds, so that an answer
    // belonging to an earlier request would have a chance to be taken for the current one. The
    // outputs are reset each round, so port 80 and scene 1 must come from that round's answers.
    for (int i = 0; i < 3; ++i) {
        auto net = zeroed<KVNetInfo>();
        ASSERT_EQ(KVP2pCmdGetNetInfo(conn, &net), 0);
        EXPECT_EQ(net.chttpPort, 80);
        int scene = 0;
        ASSERT_EQ(KVP2pCmdGetSences(conn, &scene), 0);
        EXPECT_EQ(scene, 1);
    }
    KVP2pConnDestroy(conn);
    device.stop();
}

TEST(DevsimFaults, SilenceEndsInTheTimeOut) {
    devsim::P2pAnswerConfig c;
    c.faults = devsim::kAnswerFaultSilence;
    SimulatedDevice device(c);
    std::string error;
    ASSERT_TRUE(device.load(&error));
    WatchedClock clock;
    halvex::conn::ConnectionOptions options;
    options.clock = &clock;
    options.wait_step_ms = 5;
    // Keeps the 8-second jump of the clock from setting off keep-alive traffic.
    options.keep_alive_interval_ms = 0x40000000;
    P2pConnection* conn = device.connect(options);
    PendingCall call(clock, [conn] { return KVP2pCmdReboot(conn); });
    ASSERT_TRUE(wait_until([&] { return device.answers().counters().commands == 1; }));
    // The clock stands still unless moved, so the call must have read it before the jump. If its
    // wait began after the jump, it would start at 9000 instead of 1000 and the time-out would
    // never be reached.
    ASSERT_TRUE(wait_until([&] { return clock.reads() > 0; }));
    clock.advance(8000);
    // Joins the worker thread, so the call is no longer using the connection when it is destroyed.
    EXPECT_EQ(call.finish(), KVP2P_ERR_TIMEOUT);
    KVP2pConnDestroy(conn);
    device.stop();
}

}  // namespace
}  // namespace halvex_test
