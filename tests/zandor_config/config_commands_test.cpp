// The exported configuration commands on a connection to a device on
// loopback: what goes on the wire, the checks before it, and the records the
// replies fill.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/zandor_config/fake_ctp_device.h"
#include "zandor/config/config_api.h"
#include "zandor/ctp/ctp_library.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

namespace zandor {
namespace {

using testing::FakeCtpDevice;
using testing::FakeIdentity;

// Runs the exported configuration commands against a FakeCtpDevice on loopback. A test logs in
// through the fixture's Connect, prepares the device's answer with set_body or set_reply, calls a
// command, and then looks at the returned code, the filled record and the request that the device
// saw last. Refusals are proved by an empty request list, in which the login does not appear. Each
// test owns one library initialisation, one device and at most one live connection, released in
// that order reversed for connection and library. Text fields are filled by put, which clears the
// field and leaves room for the terminator.
template <size_t N>
void put(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

class ConfigCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { ZK_InitNetLib(); }
    // The connection is destroyed before the library is shut down. A null conn_ means that the
    // test made none or has already destroyed it.
    void TearDown() override {
        if (conn_) CTPDestroyConn(conn_);
        ZK_UninitNetLib();
    }

    // Overwrites device_ and conn_, so a test that connects twice must destroy the first
    // connection itself.
    CtpConnection* Connect(FakeIdentity identity = {}) {
        device_ = std::make_unique<FakeCtpDevice>(identity);
        conn_ = CTPCreateConn();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result cannot do.
        EXPECT_EQ(CTPConnect(conn_, "127.0.0.1", device_->port(), "admin", "pw", 0), kCtpOk);
        return conn_;
    }

    std::unique_ptr<FakeCtpDevice> device_;
    CtpConnection* conn_ = nullptr;
};

TEST_F(ConfigCommandsTest, VideoColourSetSendsGainBeforeExposure) {
    Connect();
    // The fifth value, 1, goes out as -aec and the sixth, 2, as -agc, so the wire order of the two
    // is the reverse of the record's.
    CtpVideoColor c{50, 40, 30, 20, 1, 2, 0};
    ASSERT_EQ(CTPSetVideoColor(conn_, 0, &c), kCtpOk);
    EXPECT_EQ(device_->last().name, "cfglum");
    EXPECT_EQ(device_->last().body,
              "-chn 0\r\n-lum 50\r\n-cst 40\r\n-sat 30\r\n-hue 20\r\n-agc 2\r\n-aec 1\r\n-env "
              "0\r\n\r\n");
}

TEST_F(ConfigCommandsTest, LineCommandsGoOutAsBodies) {
    Connect();
    // Command 133 becomes action 19. The last number carries two values, 2 in the high 16 bits and
    // 3 in the low, which gives -para 1,2,3 together with the argument before it.
    ASSERT_EQ(CTPPTZCommand(conn_, 1, 133, 1, (2 << 16) | 3, nullptr), kCtpOk);
    EXPECT_EQ(device_->last().name, "ptzctrl");
    EXPECT_EQ(device_->last().body, "-chn 1\r\n-act 19\r\n-para 1,2,3\r\n\r\n");
    ASSERT_EQ(CTPSetServerName(conn_, "Back yard"), kCtpOk);
    EXPECT_EQ(device_->last().name, "cfgsvr");
    EXPECT_EQ(device_->last().body, "-svrname \"Back yard\"\r\n\r\n");
    ASSERT_EQ(CTPReboot(conn_), kCtpOk);
    EXPECT_EQ(device_->last().name, "restart");
    EXPECT_EQ(device_->last().body, "-obj app\r\n\r\n");
    // Lens command 19 is sent as action 10, over the same ptzctrl-style body but without -para.
    ASSERT_EQ(CTPPTZLens(conn_, 0, 19), kCtpOk);
    EXPECT_EQ(device_->last().body, "-chn 0\r\n-act 10\r\n\r\n");
}

TEST_F(ConfigCommandsTest, DeviceReplyCodesComeBack) {
    Connect();
    // The status number in the device's reply line is what the command returns, unchanged.
    device_->set_reply("cfgpppoe", "CTP/1.0 451 Error Parameters\r\n\r\n");
    CtpPppoe p{};
    EXPECT_EQ(CTPSetPPPoEParam(conn_, &p), 451);
}

// ---- Checks before a command -------------------------------------------

TEST_F(ConfigCommandsTest, NotConnectedGives13AndSendsNothing) {
    // The device runs but nobody logs in, so an empty request list shows that the commands stopped
    // on this side.
    device_ = std::make_unique<FakeCtpDevice>();
    conn_ = CTPCreateConn();
    CtpVideoColor c{};
    CtpVChnInfo v{};
    EXPECT_EQ(CTPSetVideoColor(conn_, 0, &c), kCtpNotConnected);
    EXPECT_EQ(CTPGetVChnInfo(conn_, 0, &v), kCtpNotConnected);
    EXPECT_EQ(CTPAddUser(conn_, "a", "b", 1), kCtpNotConnected);
    int32_t count = 4;
    CtpNameEntry entries[4];
    EXPECT_EQ(CTPGetCruiseTracks(conn_, 0, entries, &count), kCtpNotConnected);
    EXPECT_TRUE(device_->requests().empty());
}

TEST_F(ConfigCommandsTest, MissingRightsGive7) {
    FakeIdentity identity;
    identity.rights = 0;
    Connect(identity);
    CtpVideoColor c{};
    EXPECT_EQ(CTPSetVideoColor(conn_, 0, &c), kCtpNoRights);
    EXPECT_EQ(CTPReboot(conn_), kCtpNoRights);
    EXPECT_EQ(CTPDelUser(conn_, "bob"), kCtpNoRights);
    // Starts as a non-null junk pointer with a count of 9, to show that a refused call still
    // resets both; a caller may then free the result without looking at the code.
    CtpUserEntry* users = reinterpret_cast<CtpUserEntry*>(1);
    int32_t count = 9;
    EXPECT_EQ(CTPListUser(conn_, &users, &count), kCtpNoRights);
    EXPECT_EQ(users, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(device_->requests().empty());
}

TEST_F(ConfigCommandsTest, ChannelsAndIndexesAreBounded) {
    FakeIdentity identity;
    // With 2 channels the valid numbers are 0 and 1; with one input or output only index 0 is
    // valid.
    identity.video_channels = 2;
    identity.alarm_inputs = 1;
    identity.alarm_outputs = 1;
    Connect(identity);
    CtpVideoColor c{};
    CtpAlarmInInfo in{};
    CtpAlarmOutInfo out{};
    EXPECT_EQ(CTPSetVideoColor(conn_, 2, &c), kCtpInvalidParameter);
    EXPECT_EQ(CTPSetVideoColor(conn_, -1, &c), kCtpInvalidParameter);
    EXPECT_EQ(CTPGetVideoColor(conn_, 2, &c), kCtpInvalidParameter);
    EXPECT_EQ(CTPSetAlarmInChnInfo(conn_, 1, &in), kCtpInvalidParameter);
    EXPECT_EQ(CTPGetAlarmOutChnInfo(conn_, 1, &out), kCtpInvalidParameter);
    EXPECT_EQ(CTPPTZCommand(conn_, 2, 0, 0, 0, nullptr), kCtpInvalidParameter);
    EXPECT_EQ(CTPPTZCommand(conn_, 0, 2, 0, 0, nullptr), kCtpInvalidParameter);
    // An unknown lens command gives plain -1, not the invalid-parameter code of the other
    // refusals.
    EXPECT_EQ(CTPPTZLens(conn_, 0, 18), -1);
    EXPECT_TRUE(device_->requests().empty());
    // The highest valid channel passes, which fixes the limit from both sides. It comes after the
    // check for an empty list because it does send a request.
    EXPECT_EQ(CTPSetVideoColor(conn_, 1, &c), kCtpOk);
}

TEST_F(ConfigCommandsTest, WirelessWithoutNicGives1001BeforeTheRecordIsRead) {
    FakeIdentity identity;
    identity.hardware_flags = 0;
    Connect(identity);
    CtpWirelessNicInfo w{};
    w.enable = 1;
    // The record is bad as well as the hardware missing, so the returned code tells which check
    // runs first.
    std::memset(w.ssid, '\n', sizeof w.ssid);  // would be refused with 1002
    EXPECT_EQ(CTPSetWirelessNICInfo(conn_, &w), kCtpUnsupportedHardware);
    EXPECT_EQ(CTPGetWirelessNICInfo(conn_, &w), kCtpUnsupportedHardware);
    EXPECT_TRUE(device_->requests().empty());
}

TEST_F(ConfigCommandsTest, ServerNameOnAHubGives1001) {
    Connect();
    // Set directly on the connection object behind the handle, and put back before the teardown
    // destroys the connection.
    CtpLookup(conn_)->set_proxy(true);
    EXPECT_EQ(CTPSetServerName(conn_, "x"), kCtpUnsupportedHardware);
    CtpLookup(conn_)->set_proxy(false);
    EXPECT_TRUE(device_->requests().empty());
}

TEST_F(ConfigCommandsTest, UnsafeValuesSendNothing) {
    Connect();
    // Options are separated by line ends, so this password would add an option line of its own to
    // the body.
    EXPECT_EQ(CTPAddUser(conn_, "eve", "x\r\n-del admin", 3), kCtpInvalidParameter);
    // A colon separates name and number in the device's user list, as in u0:3, so a name cannot
    // contain one.
    EXPECT_EQ(CTPAddUser(conn_, "eve:1", "pw", 3), kCtpInvalidParameter);
    // The name is sent between quotes; a quote inside would end it early and let the rest be read
    // as another option.
    EXPECT_EQ(CTPSetServerName(conn_, "a\" -svrno \"b"), kCtpInvalidParameter);
    CtpSmtp s{};
    s.enabled = 1;
    put(s.user, "me\nsmtpto x");
    EXPECT_EQ(CTPSetSMTP(conn_, &s), kCtpInvalidParameter);
    CtpNicInfo n{};
    put(n.address, "220.1.1.1");
    EXPECT_EQ(CTPSetNICInfo(conn_, &n), kCtpInvalidParameter);
    // A carriage return alone is enough for a refusal, without a line feed after it.
    EXPECT_EQ(CTPSetPspName(conn_, 0, 1, "a\rb"), kCtpInvalidParameter);
    EXPECT_TRUE(device_->requests().empty());
}

// ---- Gets ---------------------------------------------------------------

TEST_F(ConfigCommandsTest, VideoMaskColourIsLimitedToSix) {
    Connect();
    device_->set_body("cfgoverlay", "-maskbl 1\r\n-derx 4\r\n-mcolor 9\r\n\r\n");
    CtpVideoMask m{};
    ASSERT_EQ(CTPGetVideoMask(conn_, 1, &m), kCtpOk);
    EXPECT_EQ(device_->last().body, "-chn 1\r\n-list\r\n\r\n");
    EXPECT_EQ(m.enabled, 1);
    EXPECT_EQ(m.x, 4);
    // The device said 9, and the value is lowered to the upper limit instead of failing the call.
    EXPECT_EQ(m.colour, 6);
}

TEST_F(ConfigCommandsTest, VideoChannelKeepsMissingSubResolution) {
    Connect();
    device_->set_body("cfgviattr", "-cname \"front door\"\r\n-cif 3\r\n\r\n");
    CtpVChnInfo v;
    // Filled with a pattern so that a field the call leaves alone is noticed: the -1 and the 0
    // checked below must have been written by it.
    std::memset(&v, 0x55, sizeof v);
    ASSERT_EQ(CTPGetVChnInfo(conn_, 0, &v), kCtpOk);
    EXPECT_STREQ(v.name, "front door");
    EXPECT_EQ(v.resolution, 3);
    EXPECT_EQ(v.sub_resolution, -1);
    EXPECT_EQ(v.norm, 0);
}

TEST_F(ConfigCommandsTest, EncoderGetAsksForTheRecordsStream) {
    Connect();
    device_->set_body("cfgh264", "-sub 1\r\n-bps 0x200\r\n-fps 25\r\n\r\n");
    CtpVEncParam p{};
    // The stream number is input here: the call reads it from the record and asks with -sub 1.
    p.stream = 1;
    ASSERT_EQ(CTPGetVEncParam(conn_, 0, &p), kCtpOk);
    EXPECT_EQ(device_->last().body, "-chn 0\r\n-sub 1\r\n-list\r\n\r\n");
    // Numbers may come in hexadecimal: 0x200 is 512.
    EXPECT_EQ(p.bit_rate, 512);
    EXPECT_EQ(p.frame_rate, 25);
}

TEST_F(ConfigCommandsTest, NicGetNormalisesFlags) {
    Connect();
    device_->set_body("cfgipmac",
                      "-dhcpen 0\r\n-autodns 1\r\n-svrip 192.0.2.7\r\n-portctp 8001\r\n\r\n");
    CtpNicInfo n{};
    ASSERT_EQ(CTPGetNICInfo(conn_, &n), kCtpOk);
    EXPECT_EQ(n.dhcp, 0);
    // The reply has -autodns 1, but together with -dhcpen 0 it is stored as 0.
    EXPECT_EQ(n.auto_dns, 0);
    EXPECT_STREQ(n.address, "192.0.2.7");
    EXPECT_EQ(n.ctp_port, 8001);
}

TEST_F(ConfigCommandsTest, WirelessGetNewAndOldForms) {
    Connect();  // type 12: the new form
    device_->set_body("cfgwnic",
                      "-enable 1\r\n-ssid home\r\n-authmode WPA2PSK\r\n-wepkey old\r\n-key "
                      "new\r\n-wepen 1\r\n\r\n");
    CtpWirelessNicInfo w{};
    ASSERT_EQ(CTPGetWirelessNICInfo(conn_, &w), kCtpOk);
    EXPECT_STREQ(w.ssid, "home");
    EXPECT_STREQ(w.authmode, "WPA2PSK");
    // Both keys are in the reply; the new form takes -key and ignores -wepkey, and the old form
    // below does the opposite.
    EXPECT_STREQ(w.key, "new");
    CTPDestroyConn(conn_);
    // Cleared so that the teardown cannot destroy the same connection again if the next Connect
    // stops early.
    conn_ = nullptr;

    FakeIdentity old;
    old.device_type = 7;
    old.software_version = "2.2.6";
    Connect(old);
    device_->set_body("cfgwnic", "-enable 1\r\n-wepkey old\r\n-key new\r\n-wepen 1\r\n\r\n");
    ASSERT_EQ(CTPGetWirelessNICInfo(conn_, &w), kCtpOk);
    EXPECT_STREQ(w.key, "old");
    int32_t wep = 0;
    // In the old form the first four bytes of authmode hold the -wepen number instead of text, so
    // they are copied out as an integer.
    std::memcpy(&wep, w.authmode, sizeof wep);
    EXPECT_EQ(wep, 1);
    // The set speaks the same older form.
    ASSERT_EQ(CTPSetWirelessNICInfo(conn_, &w), kCtpOk);
    // A search with rfind from position 0 can match only at the start, so this tests how the body
    // begins.
    EXPECT_EQ(device_->last().body.rfind("-wepen 1\r\n-wepkey old\r\n", 0), 0u);
}

TEST_F(ConfigCommandsTest, TimeGet) {
    Connect();
    device_->set_body("timecfg",
                      "-location Shanghai\r\n-tz GMT+08:00\r\n-time 150301235959\r\n\r\n");
    CtpTime t;
    std::memset(&t, 0x55, sizeof t);
    ASSERT_EQ(CTPGetTime(conn_, &t), kCtpOk);
    // The fields count as in struct tm: 15 for 2015 becomes 2015 - 1900 = 115, and March, 03,
    // becomes month 2.
    EXPECT_EQ(t.time.year, 115);
    EXPECT_EQ(t.time.month, 2);
    // Written as 0, not worked out from the date; the 0x55 pattern would show if it had been left
    // alone.
    EXPECT_EQ(t.time.day_of_year, 0);
    EXPECT_STREQ(t.time_zone, "GMT+08:00");
    EXPECT_EQ(t.ntp_enabled, 0);
}

TEST_F(ConfigCommandsTest, AlarmAndMotionSchedules) {
    Connect();
    device_->set_body("cfgalertin",
                      "-name door\r\n-dealmode 2\r\n-ts1 + 127; 0x7F; 08:00:00-12:00:00\r\n\r\n");
    CtpAlarmInInfo in{};
    ASSERT_EQ(CTPGetAlarmInChnInfo(conn_, 1, &in), kCtpOk);
    EXPECT_STREQ(in.name, "door");
    EXPECT_EQ(in.schedule_count, 1);
    // The number in -ts1 picks the slot, so the entry is at index 1 although the count is 1. The
    // count is no upper bound for the index.
    EXPECT_EQ(in.schedules[1].mask, 0x7Fu);

    device_->set_body("cfgalertmd",
                      "-dealmode 1\r\n-rect0 10,10,0,20,3\r\n-rect2 1,2,3,4,5\r\n-ts3 \"_ "
                      "0\"\r\n\r\n");
    CtpMotionDetect md{};
    ASSERT_EQ(CTPGetChnMD(conn_, 0, &md), kCtpOk);
    // Areas, unlike schedules, are packed: rect0, with 0 as its third number, is not kept, and
    // rect2 moves into areas[0].
    EXPECT_EQ(md.area_count, 1);
    EXPECT_EQ(md.areas[0].right, 4);
    EXPECT_EQ(md.schedule_count, 1);
}

TEST_F(ConfigCommandsTest, RecordSettingAllocatesAndFrees) {
    Connect();
    device_->set_body("cfgrec",
                      "-sizelmt 64\r\n-schedule all\r\n-recchn 0x1\r\n-ts0 + 0; "
                      "00:00:00-23:59:59\r\n\r\n");
    CtpRecordSetting s{};
    ASSERT_EQ(CTPGetRecordSetting(conn_, &s), kCtpOk);
    ASSERT_EQ(s.group_count, 1);
    EXPECT_EQ(s.groups[0].plan_count, 1);
    // It goes back out as it came.
    ASSERT_EQ(CTPSetRecordSetting(conn_, &s), kCtpOk);
    // Options missing from the reply go out as 0, and the order is the command's own, with -recchn
    // last.
    EXPECT_EQ(device_->last().body,
              "-sizelmt 64\r\n-timelmt 0\r\n-vstrm 0\r\n-alrmtrgrec 0\r\n-schedule all\r\n-ts0 + "
              "0; 00:00:00-23:59:59\r\n-recchn 0x1\r\n\r\n");
    // Frees the groups that the get allocated and clears pointer and count, so it has to come
    // after the set that reads them.
    EXPECT_EQ(ZKH_FreeRRSResource(&s), 0);
    EXPECT_EQ(s.group_count, 0);
    EXPECT_EQ(s.groups, nullptr);
}

TEST_F(ConfigCommandsTest, ListUsersReturnsACallerOwnedArray) {
    Connect();
    std::string list;
    for (int i = 0; i < 25; ++i)
        list += (i ? ";" : "") + std::string("u") + std::to_string(i) + ":3";
    device_->set_body("cfgusr", "-guest_en 0\r\n-list " + list + "\r\n\r\n");
    CtpUserEntry* users = nullptr;
    int32_t count = 0;
    ASSERT_EQ(CTPListUser(conn_, &users, &count), kCtpOk);
    ASSERT_EQ(count, 25);
    EXPECT_STREQ(users[24].name, "u24");
    // The array comes from the C heap and belongs to the caller, hence free and not delete.
    std::free(users);

    device_->set_body("cfgusr", "-other 1\r\n\r\n");
    ASSERT_EQ(CTPListUser(conn_, &users, &count), kCtpOk);
    // The pointer still held the freed array before this call; a reply without a list must reset
    // it to null.
    EXPECT_EQ(users, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(ConfigCommandsTest, PresetsCopyTheLowestNumbersThatFit) {
    Connect();
    std::string body;
    // Sent out of order on purpose: the first five to arrive are 8, 3, 6, 1 and 7, so keeping 1 to
    // 5 needs sorting before cutting.
    for (int n : {8, 3, 6, 1, 7, 2, 5, 4})
        body += "-name" + std::to_string(n) + " p" + std::to_string(n) + "\r\n";
    device_->set_body("cfgposname", body + "\r\n");
    CtpNameEntry entries[8] = {};
    // Goes in as the room in the array and comes back as the number of entries filled.
    int32_t count = 5;
    ASSERT_EQ(CTPGetPresetPoints(conn_, 0, entries, &count), kCtpOk);
    ASSERT_EQ(count, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(entries[i].number, i + 1);
    EXPECT_EQ(entries[5].number, 0);  // nothing past the caller's count
}

TEST_F(ConfigCommandsTest, SnapshotWritesTheBody) {
    Connect();
    const std::string picture = std::string("\xFF\xD8", 2) + std::string(9000, 'j');
    device_->set_body("snapshot", picture);
    // The process id keeps test runs at the same time from sharing a file.
    const std::string path = ::testing::TempDir() + "zcfg_snap_" + std::to_string(::getpid());
    ASSERT_EQ(CTPSnapshot(conn_, 0, path.c_str()), kCtpOk);
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, picture);
    // Removed so that the check below can only find a file left by the second call, whose reply
    // has no picture.
    std::filesystem::remove(path);

    device_->set_reply("snapshot", "CTP/1.0 200 OK\r\n\r\n");
    ASSERT_EQ(CTPSnapshot(conn_, 0, path.c_str()), kCtpOk);
    EXPECT_FALSE(std::filesystem::exists(path));
}

struct Listed {
    std::vector<CtpFileEntry> entries;
    size_t stop_after = 1000;
};

int32_t collect(const CtpFileEntry* e, void* context) {
    auto* listed = static_cast<Listed*>(context);
    listed->entries.push_back(*e);
    // The entry is stored before the limit is tested, so a stop_after of 1 keeps one entry; 0 ends
    // the listing and 1 asks for more.
    return listed->entries.size() < listed->stop_after ? 1 : 0;
}

TEST_F(ConfigCommandsTest, FileListingInLinesAndInBlocks) {
    Connect();
    const std::string lines =
        "a.v264,1,1000,3,x,6\r\nb.v264,2,2000,4,y,7\r\nc.v264,3,3000,5,z,8\r\n";
    // This reply has no Content-Length: the listing ends at the blank line. The same lines are
    // sent later as a body through set_body.
    device_->set_reply("ls", "CTP/1.0 200 OK\r\n\r\n" + lines + "\r\n");
    Listed listed;
    CtpFileQuery q{1, 0, 0, 0};
    ASSERT_EQ(CTPListFile(conn_, &q, &collect, &listed), kCtpOk);
    // The zero fields of the query are left out of the request; only the channel is sent.
    EXPECT_EQ(device_->last().body, "-chn 1\r\n\r\n");
    ASSERT_EQ(listed.entries.size(), 3u);
    EXPECT_STREQ(listed.entries[1].name, "b.v264");
    EXPECT_EQ(listed.entries[1].start, 2000);
    EXPECT_EQ(listed.entries[1].sixth, 7);

    device_->set_body("ls", lines);
    Listed blocks;
    ASSERT_EQ(CTPListFile(conn_, &q, &collect, &blocks), kCtpOk);
    ASSERT_EQ(blocks.entries.size(), 3u);
    EXPECT_STREQ(blocks.entries[2].name, "c.v264");

    Listed first_only;
    first_only.stop_after = 1;
    device_->set_reply("ls", "CTP/1.0 200 OK\r\n\r\n" + lines + "\r\n");
    // Stopping early from the callback still counts as success.
    ASSERT_EQ(CTPListFile(conn_, &q, &collect, &first_only), kCtpOk);
    EXPECT_EQ(first_only.entries.size(), 1u);
}

TEST_F(ConfigCommandsTest, SerialRelayWithNothingToSendSendsNothing) {
    Connect();
    CtpSerialSettings s{9600, 8, 1, 0};
    const uint8_t bytes[] = {1};
    // A length of 0 succeeds at once, without a request.
    EXPECT_EQ(CTPRelay485_2(conn_, &s, bytes, 0), kCtpOk);
    EXPECT_TRUE(device_->requests().empty());
    CtpPtzSetting p{};
    p.baud_rate = 2400;
    ASSERT_EQ(CTPPTZCmdUD(conn_, &p, bytes, 1), kCtpOk);
    EXPECT_EQ(device_->last().name, "cfg485");
    EXPECT_EQ(device_->last().body,
              "-bps 2400\r\n-databit 0\r\n-stopbit 0\r\n-parity 0\r\n-hexstr 01 \r\n\r\n");
}

TEST_F(ConfigCommandsTest, UnknownHandlesAreRefused) {
    CtpVideoColor c{};
    // An address that was never given out as a handle: it has to be looked up, not followed, and
    // gets a different code from a known handle that is not connected.
    auto* bogus = reinterpret_cast<CtpConnection*>(0x1234);
    EXPECT_EQ(CTPSetVideoColor(bogus, 0, &c), kCtpOtherError);
    EXPECT_EQ(CTPGetVideoColor(bogus, 0, &c), kCtpOtherError);
    EXPECT_EQ(CTPReboot(bogus), kCtpOtherError);
}

}  // namespace
}  // namespace zandor
