// The requests of the configuration commands, byte for byte, and the values
// they refuse to format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include "zandor/config/config_bodies.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

namespace zandor {
namespace {

// Compares the requests that the configuration builders make with their exact text, and checks
// that values which would break that text are refused. Both tables work alike: a row holds a label
// and a callable that fills a ConfigRequest, and one parameterised test runs it. Golden rows must
// succeed and match in kind and text, and in name for body requests; refusal rows must return
// kCtpInvalidParameter and leave the request's name as it was. Small factories supply acceptable
// records, which many refusal rows then spoil in one place. The plain tests at the end cover
// accepted edge values and the choice of the wireless form.
template <size_t N>
void put(char (&field)[N], const char* text) {
    // Clearing the whole field first and copying at most N - 1 characters keeps a terminator in
    // place, even for a text that is too long.
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

// For line requests the name stays "" and is not compared, because the whole command, with its
// leading word, is in text.
struct GoldenCase {
    const char* label;
    std::function<int32_t(ConfigRequest*)> build;
    ConfigRequest::Kind kind;
    const char* name;  // body requests
    const char* text;
};

// The fixture is empty, so rows share nothing through it and can run in any order.
class ConfigGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ConfigGoldenTest, BuildsTheRequest) {
    const GoldenCase& c = GetParam();
    ConfigRequest request;
    // This one is an ASSERT because after a refusal the request has no content worth comparing.
    ASSERT_EQ(c.build(&request), kCtpOk);
    EXPECT_EQ(request.kind, c.kind);
    if (c.kind == ConfigRequest::Kind::kBody) {
        EXPECT_EQ(request.name, c.name);
    }
    // The match is exact, so stray-looking spaces such as the one before "-posline" or after the
    // last relay byte belong to the expected format and must not be tidied.
    EXPECT_EQ(request.text, c.text);
}

constexpr auto kBody = ConfigRequest::Kind::kBody;
constexpr auto kLine = ConfigRequest::Kind::kLine;

// The values differ from one another so that a mix-up of two fields shows in the text. Gain 2 goes
// out as "-agc 2" ahead of exposure 1 as "-aec 1", the reverse of their order here.
CtpVideoColor colour() {
    CtpVideoColor c{};
    c.brightness = 50;
    c.contrast = 40;
    c.saturation = 30;
    c.hue = 20;
    c.exposure = 1;
    c.gain = 2;
    c.environment = 0;
    return c;
}

// The address is a parameter because the refusal rows vary it. dhcp and auto_dns stay 0, which
// makes the builder send, and therefore check, the address fields.
CtpNicInfo fixed_nic(const char* address) {
    CtpNicInfo n{};
    put(n.address, address);
    put(n.netmask, "255.255.255.0");
    put(n.gateway, "213.1.1.254");
    put(n.mac, "00:11:22:33:44:55");
    put(n.first_dns, "8.8.8.8");
    put(n.second_dns, "8.8.4.4");
    n.ctp_port = 8001;
    return n;
}

// With dhcp 0 the builder adds address, netmask and gateway; with 1 it leaves them out although
// they are filled here. The space in the SSID is wanted: a body has one key per line, so the value
// goes out without quotes.
CtpWirelessNicInfo wifi(int dhcp) {
    CtpWirelessNicInfo w{};
    w.enable = 1;
    put(w.ssid, "home net");
    put(w.authmode, "WPA2PSK");
    put(w.encryptype, "AES");
    put(w.key, "s3cret");
    w.dhcpen = dhcp;
    put(w.svrip, "192.0.2.9");
    put(w.netmask, "255.255.255.0");
    put(w.gateway, "192.0.2.1");
    put(w.mac, "00:11:22:33:44:66");
    return w;
}

CtpAlarmInInfo alarm_in() {
    CtpAlarmInInfo a{};
    put(a.name, "door");
    a.deal_mode = 1;
    a.ptz_mode = 2;
    // The preset goes out as "-posline 7" and the tape channel as "-tapech 3"; the distinct
    // numbers keep the keys apart.
    a.preset_line = 7;
    a.video_input = 0;
    a.tape_channel = 3;
    a.schedule_count = 1;
    a.schedules[0].enabled = 1;
    a.schedules[0].range_count = 1;
    // Start and end are hour, minute, second, so this becomes "00:00:00-23:59:59". Enabled is
    // written as "+" and disabled as "_".
    a.schedules[0].ranges[0] = {0, 0, 0, 23, 59, 59};
    return a;
}

CtpMotionDetect motion() {
    CtpMotionDetect m{};
    m.deal_mode = 1;
    // This one value is sent under two keys, "-recch 4" and "-tapech 4".
    m.record_channel = 4;
    m.area_count = 1;
    // The command wants a size instead of the far corner, and the level last: 110 - 10 = 100 and
    // 70 - 20 = 50 give "10,20,100,50,3". FillMotionDetect does the reverse when reading.
    m.areas[0] = {3, 10, 20, 110, 70};  // level, left, top, right, bottom
    m.schedule_count = 1;
    // The number picks the key, here "-ts0". The rest of the schedule is zero, so it goes out as
    // "_ 0", in quotes here although the alarm input sends its schedules without them.
    m.schedules[0].number = 0;
    return m;
}

// The three groups each give a shown flag, a colour and a position, so 1, 2, 3 become "-chibl 1
// -chifg 2 -chilc 3". The expected "-stibl 0" and "-ctifl 0" match nothing set here.
CtpChnOsd osd() {
    CtpChnOsd o{};
    o.name_shown = 1;
    o.name_colour = 2;
    o.name_position = 3;
    o.time_shown = 1;
    o.time_colour = 4;
    o.time_position = 5;
    o.text_shown = 1;
    o.text_colour = 6;
    o.text_position = 7;
    put(o.text, "Gate 1");
    return o;
}

// Year 115 counts from 1900 and month 2 from zero, so the device gets "150301235958" for 1 March
// 2015, the same form that ParseDeviceTime reads.
CtpTime device_time() {
    CtpTime t{};
    put(t.location, "Shanghai");
    put(t.time_zone, "GMT+08:00");
    put(t.ntp_server, "pool.example");
    t.ntp_enabled = 1;
    t.time.year = 115;
    t.time.month = 2;
    t.time.day = 1;
    t.time.hour = 23;
    t.time.minute = 59;
    t.time.second = 58;
    return t;
}

ScheduleRecord all_day() {
    ScheduleRecord s{};
    s.enabled = 1;
    s.range_count = 1;
    s.ranges[0] = {0, 0, 0, 23, 59, 59};
    return s;
}

// The trailing 0x00 shows that the count passed to the builder, and not a zero byte, decides where
// the data ends.
const uint8_t kRelayBytes[] = {0x01, 0xAB, 0x00};
// Values are written in upper-case hex with at least two digits: 0x0F becomes "0F", while 0x1FF
// keeps its three.
const uint16_t kRelayValues[] = {0x0F, 0x1FF};
// Unlike the relay data, PTZ bytes go out in decimal, so 200 is expected as "200".
const uint8_t kPtzData[] = {1, 200, 3};

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigGoldenTest,
    ::testing::Values(
        GoldenCase{"video colour",
                   [](ConfigRequest* r) { return BuildSetVideoColor(0, colour(), r); }, kBody,
                   "cfglum",
                   "-chn 0\r\n-lum 50\r\n-cst 40\r\n-sat 30\r\n-hue 20\r\n-agc 2\r\n-aec "
                   "1\r\n-env 0\r\n\r\n"},
        GoldenCase{"video colour get", [](ConfigRequest* r) {
                       *r = ConfigRequest::body("cfglum", ListChannelBody(1));
                       // ConfigRequest::body has no result code to pass on, so the row supplies 0,
                       // which the test compares with kCtpOk.
                       return 0;
                   },
                   kBody, "cfglum", "-list\r\n-chn 1\r\n\r\n"},
        GoldenCase{"encoder get",
                   [](ConfigRequest* r) {
                       *r = ConfigRequest::body("cfgh264", StreamListBody(1, 1));
                       return 0;
                   },
                   kBody, "cfgh264", "-chn 1\r\n-sub 1\r\n-list\r\n\r\n"},
        GoldenCase{"video channel",
                   [](ConfigRequest* r) {
                       CtpVChnInfo v{};
                       // The name has a space, and this command puts it in quotes. Its expected
                       // body also ends without the empty line that closes the encoder body below.
                       put(v.name, "front door");
                       v.resolution = 1;
                       v.norm = 2;
                       v.audio_input = 3;
                       v.sub_enabled = 1;
                       v.sub_resolution = 4;
                       return BuildSetVChnInfo(1, v, r);
                   },
                   kBody, "cfgviattr",
                   "-chn 1\r\n-cname \"front door\"\r\n-cif 1\r\n-norm 2\r\n-chnai 3\r\n-suben "
                   "1\r\n-cifsub 4\r\n"},
        GoldenCase{"encoder",
                   [](ConfigRequest* r) {
                       // The initialisers go by position: the leading 1 is sent as "-sub 1" and
                       // the 2 as "-fmode 2", although the text has them the other way round.
                       return BuildSetVEncParam(0, CtpVEncParam{1, 2, 512, 25, 50, 3}, r);
                   },
                   kBody, "cfgh264",
                   "-chn 0\r\n-fmode 2\r\n-sub 1\r\n-bps 512\r\n-fps 25\r\n-gop 50\r\n-quality "
                   "3\r\n\r\n"},
        GoldenCase{"osd", [](ConfigRequest* r) { return BuildSetChnOsd(0, osd(), r); }, kLine,
                   "",
                   "osdcfg -chn 0 -chibl 1 -chifg 2 -chilc 3 -stibl 0 -tmibl 1 -tmifg 4 -tmilc 5 "
                   "-ctibl 1 -ctifg 6 -ctilc 7 -ctitx \"Gate 1\" -ctifl 0"},
        GoldenCase{"mask on",
                   [](ConfigRequest* r) {
                       return BuildSetVideoMask(0, CtpVideoMask{1, 1, 2, 3, 4, 5}, r);
                   },
                   kBody, "cfgoverlay",
                   "-chn 0\r\n-maskbl 1\r\n-derx 1\r\n-dery 2\r\n-derw 3\r\n-derh 4\r\n-mcolor "
                   "5\r\n\r\n"},
        GoldenCase{"mask off",
                   [](ConfigRequest* r) {
                       // With the first value 0 only the off switch is sent; the position, size
                       // and colour given here must not appear.
                       return BuildSetVideoMask(1, CtpVideoMask{0, 1, 2, 3, 4, 5}, r);
                   },
                   kBody, "cfgoverlay", "-chn 1\r\n-maskbl 0\r\n\r\n"},
        GoldenCase{"alarm input", [](ConfigRequest* r) { return BuildSetAlarmIn(1, alarm_in(), r); },
                   kBody, "cfgalertin",
                   "-chn 1\r\n-name \"door\"\r\n-dealmode 1\r\n-ptzmode 2\r\n-tapech 3\r\n-chnvi "
                   "0\r\n -posline 7\r\n-ts0 + 0; 00:00:00-23:59:59\r\n\r\n"},
        GoldenCase{"motion",
                   [](ConfigRequest* r) { return BuildSetChnMD(0, motion(), r); }, kBody,
                   "cfgalertmd",
                   "-chn 0\r\n -rect0 10,20,100,50,3\r\n -dealmode 1\r\n-recch 4\r\n-tapech "
                   "4\r\n-ts0 \"_ 0\"\r\n\r\n"},
        GoldenCase{"motion cleared",
                   [](ConfigRequest* r) {
                       // With no areas the builder writes "-clear" where the rectangles would be,
                       // so an empty record wipes the areas on the device.
                       CtpMotionDetect m{};
                       return BuildSetChnMD(0, m, r);
                   },
                   kBody, "cfgalertmd",
                   "-chn 0\r\n -clear\r\n -dealmode 0\r\n-recch 0\r\n-tapech 0\r\n\r\n"},
        GoldenCase{"nic fixed",
                   [](ConfigRequest* r) { return BuildSetNicInfo(fixed_nic("213.0.0.5"), r); },
                   kLine, "",
                   "cfgipmac -dhcpen 0 -autodns 0 -portctp 8001 -svrip 213.0.0.5 -netmask "
                   "255.255.255.0 -gateway 213.1.1.254 -mac \"00:11:22:33:44:55\" -mdns 8.8.8.8 "
                   "-sdns 8.8.4.4"},
        GoldenCase{"nic dhcp",
                   [](ConfigRequest* r) {
                       // With both flags on, the empty address and DNS fields are left out. Only
                       // the flags and the port remain, as an empty address would be refused
                       // otherwise.
                       CtpNicInfo n{};
                       n.dhcp = 1;
                       n.auto_dns = 1;
                       n.ctp_port = 80;
                       return BuildSetNicInfo(n, r);
                   },
                   kLine, "", "cfgipmac -dhcpen 1 -autodns 1 -portctp 80"},
        GoldenCase{"wifi new dhcp",
                   [](ConfigRequest* r) { return BuildSetWirelessNic(wifi(1), true, r); }, kBody,
                   "cfgwnic",
                   "-authmode WPA2PSK\r\n-encryptype AES\r\n-key s3cret\r\n-enable 1\r\n-ssid "
                   "home net\r\n-dhcpen 1\r\n-mac 00:11:22:33:44:66\r\n\r\n"},
        GoldenCase{"wifi old fixed",
                   [](ConfigRequest* r) {
                       CtpWirelessNicInfo w = wifi(0);
                       // The old text "WPA2PSK" has to go first, or its remaining bytes would be
                       // part of the word that carries the switch. The old form then sends
                       // "-wepen" and "-wepkey" in place of the mode, cipher and "-key".
                       std::memset(w.authmode, 0, sizeof w.authmode);
                       w.authmode[0] = 1;  // the older devices' WEP switch in the first word
                       return BuildSetWirelessNic(w, false, r);
                   },
                   kBody, "cfgwnic",
                   "-wepen 1\r\n-wepkey s3cret\r\n-enable 1\r\n-ssid home net\r\n-dhcpen "
                   "0\r\n-mac 00:11:22:33:44:66\r\n-svrip 192.0.2.9\r\n-netmask "
                   "255.255.255.0\r\n-gateway 192.0.2.1\r\n\r\n"},
        GoldenCase{"wifi off",
                   [](ConfigRequest* r) {
                       CtpWirelessNicInfo w = wifi(1);
                       // Switching off sends the enable flag alone, although the record still
                       // holds a full network setup.
                       w.enable = 0;
                       return BuildSetWirelessNic(w, true, r);
                   },
                   kBody, "cfgwnic", "-enable 0\r\n\r\n"},
        GoldenCase{"pppoe",
                   [](ConfigRequest* r) {
                       CtpPppoe p{1, {}, {}};
                       put(p.user, "dsl-user");
                       put(p.password, "pw");
                       return BuildSetPppoe(p, r);
                   },
                   kBody, "cfgpppoe", "-poeen 1\r\n-poename dsl-user\r\n-poepsw pw\r\n\r\n"},
        GoldenCase{"ddns off",
                   [](ConfigRequest* r) { return BuildSetDdns(CtpDdns{}, r); }, kBody,
                   "cfgddns", "-ddnssp 0\r\n\r\n"},
        GoldenCase{"smtp off",
                   [](ConfigRequest* r) { return BuildSetSmtp(CtpSmtp{}, r); }, kBody, "cfgsmtp",
                   "-smtpen 0 \r\n\r\n"},
        GoldenCase{"smtp",
                   [](ConfigRequest* r) {
                       // Sender goes to "-smtpfr" and receiver to "-smtpto", both ahead of the
                       // login, so the text does not follow the order of the assignments below.
                       CtpSmtp s{};
                       s.enabled = 1;
                       s.port = 25;
                       put(s.server, "mail.example");
                       put(s.user, "cam");
                       put(s.password, "pw");
                       put(s.sender, "cam@example");
                       put(s.receiver, "me@example");
                       return BuildSetSmtp(s, r);
                   },
                   kBody, "cfgsmtp",
                   "-smtpen 1\r\n-smtpip mail.example\r\n-smtpport 25\r\n-smtpfr "
                   "cam@example\r\n-smtpto me@example\r\n-smtpuser cam\r\n-smtppsw pw\r\n\r\n"},
        GoldenCase{"time", [](ConfigRequest* r) { return BuildSetTime(device_time(), r); },
                   kBody, "timecfg",
                   "-location Shanghai\r\n-ntpen 1\r\n-ntpserver pool.example\r\n-tz "
                   "GMT+08:00\r\n-time 150301235958\r\n\r\n"},
        GoldenCase{"record",
                   [](ConfigRequest* r) {
                       // The place in the array gives the plan its key: the first becomes "-ts0 +
                       // 0; ..." and the zeroed second "-ts1 _ 0". A disabled plan is therefore
                       // still sent and keeps its number.
                       static ScheduleRecord plans[2] = {all_day(), ScheduleRecord{}};
                       // The mask is written in hex, "-recchn 0x3", which ParseRecordSetting reads
                       // back as 3.
                       static CtpRecordGroup group{"weekdays", 2, plans, 0x3};
                       // The setting only points to the group, and the group to its plans, so both
                       // must outlive the build call. In the record the alarm flag 1 stands before
                       // the stream 0, while the text sends "-vstrm" first.
                       CtpRecordSetting s{100, 30, 1, 0, 1, &group};
                       return BuildSetRecordSetting(s, r);
                   },
                   kBody, "cfgrec",
                   "-sizelmt 100\r\n-timelmt 30\r\n-vstrm 0\r\n-alrmtrgrec 1\r\n-schedule "
                   "weekdays\r\n-ts0 + 0; 00:00:00-23:59:59\r\n-ts1 _ 0\r\n-recchn 0x3\r\n\r\n"},
        GoldenCase{"server name",
                   [](ConfigRequest* r) { return BuildSetServerName("Back yard", r); }, kLine, "",
                   "cfgsvr -svrname \"Back yard\""},
        GoldenCase{"reboot",
                   [](ConfigRequest* r) {
                       *r = BuildReboot();
                       return 0;
                   },
                   kLine, "", "restart -obj app"},
        GoldenCase{"add user",
                   [](ConfigRequest* r) { return BuildAddUser("bob", "pa ss", 3, r); }, kBody,
                   "cfgusr", "-add bob:pa ss:3\r\n\r\n"},
        GoldenCase{"list files all",
                   [](ConfigRequest* r) {
                       *r = BuildListFiles(CtpFileQuery{});
                       // A zeroed query means no filter, and the body is then fully empty, without
                       // even the closing empty line.
                       return 0;
                   },
                   kBody, "ls", ""},
        GoldenCase{"list files",
                   [](ConfigRequest* r) {
                       *r = BuildListFiles(CtpFileQuery{2, 1000, 2000, 5});
                       // The values are channel, from, to and a flag. The 5 goes out as "-flags
                       // 1", so the number itself does not reach the device.
                       return 0;
                   },
                   kBody, "ls", "-from 1000\r\n -to 2000\r\n-flags 1\r\n-chn 2\r\n\r\n"},
        GoldenCase{"cruise get",
                   [](ConfigRequest* r) {
                       *r = BuildGetCruiseTracks(0);
                       // The leading space before "-chn" is part of the expected body.
                       return 0;
                   },
                   kBody, "cfgroutename", " -chn 0\r\n-list\r\n\r\n"},
        GoldenCase{"preset name",
                   [](ConfigRequest* r) { return BuildSetPresetName(1, 4, nullptr, r); }, kBody,
                   "cfgposname", "-chn 1\r\n-name4 \r\n\r\n"},
        GoldenCase{"relay",
                   [](ConfigRequest* r) { return BuildRelay485(kRelayBytes, 3, r); }, kBody,
                   "relay485", "-hexstr 01 AB 00 \r\n\r\n"},
        GoldenCase{"relay values",
                   [](ConfigRequest* r) { return BuildRelay485Values(kRelayValues, 2, r); },
                   kBody, "relay485", "-hexstr 0F 1FF \r\n\r\n"},
        GoldenCase{"serial relay",
                   [](ConfigRequest* r) {
                       // Only two of the three bytes are asked for, so the 00 is missing from the
                       // text. The line settings go in the same request, ahead of the data.
                       return BuildSerialRelay(CtpSerialSettings{9600, 8, 1, 0}, kRelayBytes, 2,
                                               r);
                   },
                   kBody, "cfg485",
                   "-bps 9600\r\n-databit 8\r\n-stopbit 1\r\n-parity 0\r\n-hexstr 01 AB "
                   "\r\n\r\n"},
        GoldenCase{"snapshot",
                   [](ConfigRequest* r) {
                       *r = BuildSnapshot(1);
                       return 0;
                   },
                   kBody, "snapshot", "-chn 1\r\n-strm 0\r\n\r\n"},
        // PTZ: the device numbers the actions below 100 by their place.
        GoldenCase{"ptz 3", [](ConfigRequest* r) { return BuildPtzLine(0, 3, 0, 0, nullptr, r); },
                   kLine, "", "ptzctrl -chn 0 -act 2"},
        GoldenCase{"ptz 3 speed",
                   [](ConfigRequest* r) { return BuildPtzLine(0, 3, 5, 0, nullptr, r); }, kLine,
                   "", "ptzctrl -chn 0 -act 2 -para 5"},
        GoldenCase{"ptz 30",
                   [](ConfigRequest* r) { return BuildPtzLine(1, 30, 4, 0, nullptr, r); }, kLine,
                   "", "ptzctrl -chn 1 -act 16 -para 4"},
        GoldenCase{"ptz 11",
                   [](ConfigRequest* r) { return BuildPtzLine(0, 11, 4, 6, nullptr, r); }, kLine,
                   "", "ptzctrl -chn 0 -act 6 -para 4,6"},
        GoldenCase{"ptz 133",
                   [](ConfigRequest* r) {
                       // The fourth argument carries two numbers, 2 in the upper 16 bits and 3 in
                       // the lower, which with the 1 before it give "-para 1,2,3". Action 133 is
                       // renumbered to 19, whereas 102 below goes out unchanged.
                       return BuildPtzLine(0, 133, 1, (2 << 16) | 3, nullptr, r);
                   },
                   kLine, "", "ptzctrl -chn 0 -act 19 -para 1,2,3"},
        GoldenCase{"ptz 29 named",
                   [](ConfigRequest* r) {
                       // The three texts are, in order, an action name, a preset name and
                       // parameter data. The second adds "-name porch" after the number.
                       CtpPtzTexts t{nullptr, "porch", nullptr};
                       return BuildPtzLine(0, 29, 2, 0, &t, r);
                   },
                   kLine, "", "ptzctrl -chn 0 -act 15 -para 2 -name porch"},
        GoldenCase{"ptz 34 numbers",
                   [](ConfigRequest* r) { return BuildPtzLine(0, 34, 7, 9, nullptr, r); }, kLine,
                   "", "ptzctrl -chn 0 -act 20 -para 7, 9"},
        GoldenCase{"ptz 102 bytes",
                   [](ConfigRequest* r) {
                       // The fourth argument is here the number of bytes to read from the data
                       // pointer, so it must not exceed the array's three.
                       CtpPtzTexts t{nullptr, nullptr, kPtzData};
                       return BuildPtzLine(0, 102, 0, 3, &t, r);
                   },
                   kLine, "", "ptzctrl -chn 0 -act 102 -para 1, 200, 3"},
        GoldenCase{"ptz action name",
                   [](ConfigRequest* r) {
                       // The action name replaces the number after "-act". The data is read as a
                       // terminated string in this form, since the count passed with it is 0.
                       CtpPtzTexts t{"wiper", nullptr,
                                     reinterpret_cast<const uint8_t*>("on")};
                       return BuildPtzLine(0, 0, 0, 0, &t, r);
                   },
                   kLine, "", "ptzctrl -chn 0 -act wiper -para on"},
        GoldenCase{"ptz 0", [](ConfigRequest* r) { return BuildPtzLine(0, 0, 9, 9, nullptr, r); },
                   kLine, "", "ptzctrl -chn 0 -act 0"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and wants them
        // unique, so two labels must not differ in punctuation or spaces alone.
        std::string name = info.param.label;
        for (char& c : name) {
            // The cast is needed because std::isalnum is undefined for negative values, which a
            // plain char can hold.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// ---- Values that must not reach a command -------------------------------

struct RefusalCase {
    const char* label;
    std::function<int32_t(ConfigRequest*)> build;
};

// Refusals have a suite of their own because the check is the same for all rows: one error code
// and no trace in the request.
class ConfigRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ConfigRefusalTest, RefusesWithTheBadArgumentCode) {
    // The request starts with known contents, so a builder that wrote its command name before
    // finding the bad value would be noticed.
    ConfigRequest request = ConfigRequest::body("untouched", "untouched");
    EXPECT_EQ(GetParam().build(&request), kCtpInvalidParameter);
    EXPECT_EQ(request.name, "untouched");
}

// Makes a row's callable from a good record, one text field and a value for it. The field size N
// is deduced from the member pointer, and the changed record is captured by copy, so rows do not
// affect one another. The builder must be a plain function taking just the record and the request.
template <typename Record, size_t N>
std::function<int32_t(ConfigRequest*)> with_field(Record record, char (Record::*field)[N],
                                                  const char* value,
                                                  int32_t (*build)(const Record&, ConfigRequest*)) {
    std::memset(record.*field, 0, N);
    // The terminator is copied when it fits. A value of N or more characters fills the field
    // without one, and the limit keeps the copy from running into the next member.
    std::memcpy(record.*field, value, std::min(std::strlen(value) + 1, N));
    return [record, build](ConfigRequest* r) { return build(record, r); };
}

// with_field accepts only a two-argument function, so this wrapper and the next two fix the
// additional argument: the new wireless form here, channel 0 for the others.
int32_t build_wifi_new(const CtpWirelessNicInfo& w, ConfigRequest* r) {
    return BuildSetWirelessNic(w, true, r);
}
int32_t build_osd0(const CtpChnOsd& o, ConfigRequest* r) {
    return BuildSetChnOsd(0, o, r);
}
int32_t build_vchn0(const CtpVChnInfo& v, ConfigRequest* r) {
    return BuildSetVChnInfo(0, v, r);
}
int32_t build_ddns(const CtpDdns& d, ConfigRequest* r) {
    return BuildSetDdns(d, r);
}

// The setting must be on, because a disabled one sends no texts and a bad user name would then
// pass unnoticed.
CtpPppoe pppoe_on() {
    CtpPppoe p{};
    p.enabled = 1;
    return p;
}
// Provider 0 means off and sends only "-ddnssp 0", so a non-zero one is needed before the user and
// domain are looked at.
CtpDdns ddns_on() {
    CtpDdns d{};
    d.provider = 1;
    return d;
}
CtpSmtp smtp_on() {
    CtpSmtp s{};
    s.enabled = 1;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigRefusalTest,
    ::testing::Values(
        RefusalCase{"user with colon",
                    [](ConfigRequest* r) { return BuildAddUser("bo:b", "pw", 3, r); }},
        RefusalCase{"password with colon",
                    [](ConfigRequest* r) { return BuildAddUser("bob", "p:w", 3, r); }},
        RefusalCase{"user with LF",
                    [](ConfigRequest* r) { return BuildAddUser("bob\n-del admin", "pw", 3, r); }},
        RefusalCase{"password with CR",
                    [](ConfigRequest* r) { return BuildAddUser("bob", "pw\r", 3, r); }},
        RefusalCase{"user with quote",
                    [](ConfigRequest* r) { return BuildAddUser("b\"ob", "pw", 3, r); }},
        RefusalCase{"no user", [](ConfigRequest* r) { return BuildAddUser(nullptr, "pw", 3, r); }},
        RefusalCase{"deleted user with LF",
                    [](ConfigRequest* r) { return BuildDelUser("a\nb", r); }},
        RefusalCase{"device name with quote",
                    [](ConfigRequest* r) { return BuildSetServerName("a\" -x \"b", r); }},
        RefusalCase{"device name with LF",
                    [](ConfigRequest* r) { return BuildSetServerName("cam\n", r); }},
        RefusalCase{"channel name with CR",
                    with_field(CtpVChnInfo{}, &CtpVChnInfo::name, "a\rb", &build_vchn0)},
        RefusalCase{"channel name unbalanced",
                    with_field(CtpVChnInfo{}, &CtpVChnInfo::name, "a\"b", &build_vchn0)},
        RefusalCase{"osd text with quote",
                    with_field(
                        [] {
                            CtpChnOsd o{};
                            // The text is switched on so that it is part of the command. Its two
                            // quotes are balanced, and it is refused all the same.
                            o.text_shown = 1;
                            return o;
                        }(),
                        &CtpChnOsd::text, "x\"\"y", &build_osd0)},
        RefusalCase{"pppoe user with LF",
                    with_field(pppoe_on(), &CtpPppoe::user, "u\n-x", &BuildSetPppoe)},
        RefusalCase{"pppoe password with NUL-less field",
                    [](ConfigRequest* r) {
                        CtpPppoe p = pppoe_on();
                        // With no terminator inside the field, reading it as a C string would run
                        // on into whatever follows. The builder has to refuse it instead of
                        // sending a cut password.
                        std::memset(p.password, 'x', sizeof p.password);  // no terminator
                        return BuildSetPppoe(p, r);
                    }},
        RefusalCase{"ddns user with CR",
                    with_field(ddns_on(), &CtpDdns::user, "u\r", &build_ddns)},
        RefusalCase{"ddns domain unbalanced",
                    with_field(ddns_on(), &CtpDdns::domain, "\"a", &build_ddns)},
        RefusalCase{"smtp receiver with LF",
                    with_field(smtp_on(), &CtpSmtp::receiver, "a@b\n-smtpto c", &BuildSetSmtp)},
        RefusalCase{"ssid with LF",
                    with_field(wifi(1), &CtpWirelessNicInfo::ssid, "net\n", &build_wifi_new)},
        RefusalCase{"wifi key with CR",
                    with_field(wifi(1), &CtpWirelessNicInfo::key, "k\r\n", &build_wifi_new)},
        RefusalCase{"preset name with LF",
                    [](ConfigRequest* r) { return BuildSetPresetName(0, 1, "a\nb", r); }},
        RefusalCase{"snapshot file name with CR",
                    [](ConfigRequest* r) { return BuildFileSession("/a\r", r); }},
        RefusalCase{"record group name with LF",
                    [](ConfigRequest* r) {
                        // No plans and an empty mask leave the line feed in the name as the only
                        // reason to refuse.
                        static CtpRecordGroup group{"a\nb", 0, nullptr, 0};
                        CtpRecordSetting s{0, 0, 0, 0, 1, &group};
                        return BuildSetRecordSetting(s, r);
                    }},
        RefusalCase{"time zone with LF",
                    with_field(device_time(), &CtpTime::time_zone, "GMT\n", &BuildSetTime)},
        RefusalCase{"time in 2100",
                    [](ConfigRequest* r) {
                        CtpTime t = device_time();
                        // 200 stands for 2100. The command has only two digits for the year, so
                        // 2100 would look like 2000.
                        t.time.year = 200;
                        return BuildSetTime(t, r);
                    }},
        RefusalCase{"nic mac with quote",
                    with_field(fixed_nic("213.0.0.5"), &CtpNicInfo::mac, "00\"11",
                               &BuildSetNicInfo)},
        RefusalCase{"nic netmask with a second key",
                    with_field(fixed_nic("213.0.0.5"), &CtpNicInfo::netmask,
                               "255.0.0.0 -portctp 23", &BuildSetNicInfo)},
        RefusalCase{"nic dns starting a key",
                    with_field(fixed_nic("213.0.0.5"), &CtpNicInfo::first_dns, "-x",
                               &BuildSetNicInfo)},
        // Fixed addresses the devices refuse.
        RefusalCase{"nic 220", [](ConfigRequest* r) { return BuildSetNicInfo(fixed_nic("220.1.1.1"), r); }},
        RefusalCase{"nic 224", [](ConfigRequest* r) { return BuildSetNicInfo(fixed_nic("224.1.1.1"), r); }},
        RefusalCase{"nic 214", [](ConfigRequest* r) { return BuildSetNicInfo(fixed_nic("214.1.1.1"), r); }},
        RefusalCase{"nic 127", [](ConfigRequest* r) { return BuildSetNicInfo(fixed_nic("127.0.0.2"), r); }},
        RefusalCase{"nic 0", [](ConfigRequest* r) { return BuildSetNicInfo(fixed_nic("0.1.1.1"), r); }},
        RefusalCase{"nic last 0", [](ConfigRequest* r) { return BuildSetNicInfo(fixed_nic("10.1.1.0"), r); }},
        RefusalCase{"nic last 255", [](ConfigRequest* r) { return BuildSetNicInfo(fixed_nic("10.1.1.255"), r); }},
        RefusalCase{"nic not an address", [](ConfigRequest* r) { return BuildSetNicInfo(fixed_nic("10.1.1"), r); }},
        RefusalCase{"nic auto dns without dhcp",
                    [](ConfigRequest* r) {
                        CtpNicInfo n = fixed_nic("213.0.0.5");
                        // The address is one that the golden table accepts, so the refusal comes
                        // from this flag alone: automatic DNS without DHCP. NormaliseNicInfo
                        // clears the flag when reading, but the builder rejects it.
                        n.auto_dns = 1;
                        return BuildSetNicInfo(n, r);
                    }},
        // PTZ.
        RefusalCase{"ptz 2", [](ConfigRequest* r) { return BuildPtzLine(0, 2, 0, 0, nullptr, r); }},
        RefusalCase{"ptz 38", [](ConfigRequest* r) { return BuildPtzLine(0, 38, 0, 0, nullptr, r); }},
        RefusalCase{"ptz negative", [](ConfigRequest* r) { return BuildPtzLine(0, -1, 0, 0, nullptr, r); }},
        RefusalCase{"ptz 65536", [](ConfigRequest* r) { return BuildPtzLine(0, 65536, 0, 0, nullptr, r); }},
        RefusalCase{"ptz name with space",
                    [](ConfigRequest* r) {
                        // An action name goes unquoted into a one-line command, so the space would
                        // turn "-b" into a further key.
                        CtpPtzTexts t{"a -b", nullptr, nullptr};
                        return BuildPtzLine(0, 0, 0, 0, &t, r);
                    }},
        RefusalCase{"ptz preset name starting a key",
                    [](ConfigRequest* r) {
                        // A leading dash alone is enough for a refusal, since "-name -x" would
                        // read as two keys. Action 29 is used because it sends the preset name.
                        CtpPtzTexts t{nullptr, "-x", nullptr};
                        return BuildPtzLine(0, 29, 0, 0, &t, r);
                    }},
        // Counts.
        RefusalCase{"too many schedules",
                    [](ConfigRequest* r) {
                        CtpAlarmInInfo a = alarm_in();
                        // Only the count is raised, with no more schedules filled in. A builder
                        // that went by it would walk on to schedules[16].
                        a.schedule_count = 17;
                        return BuildSetAlarmIn(0, a, r);
                    }},
        RefusalCase{"too many ranges",
                    [](ConfigRequest* r) {
                        CtpAlarmInInfo a = alarm_in();
                        // The ranges inside a schedule have a limit of their own: the schedule
                        // count is still 1 here, and 11 ranges would reach ranges[10].
                        a.schedules[0].range_count = 11;
                        return BuildSetAlarmIn(0, a, r);
                    }},
        RefusalCase{"too many areas",
                    [](ConfigRequest* r) {
                        CtpMotionDetect m = motion();
                        // Five areas would reach areas[4], so the count has to be checked before
                        // the rectangles are written.
                        m.area_count = 5;
                        return BuildSetChnMD(0, m, r);
                    }},
        RefusalCase{"negative relay count",
                    [](ConfigRequest* r) { return BuildRelay485(kRelayBytes, -1, r); }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        // The same rule for names applies as in the golden table: changed characters become
        // underscores, and labels must still differ afterwards.
        std::string name = info.param.label;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(ConfigValuesTest, AcceptsTheAddressesTheDevicesTake) {
    ConfigRequest r;
    // 213 is accepted as the first number while the table refuses 214. 255 is allowed in the
    // second place and 254 in the last; only 0 and 255 at the very end are refused.
    EXPECT_EQ(BuildSetNicInfo(fixed_nic("213.255.1.254"), &r), kCtpOk);
    // 240 is accepted although 220 and 224 are not, so the rule is not a simple upper limit on the
    // first number.
    EXPECT_EQ(BuildSetNicInfo(fixed_nic("240.0.0.1"), &r), kCtpOk);
    // 1 is the lowest first number that can pass, as the table refuses 0.
    EXPECT_EQ(BuildSetNicInfo(fixed_nic("1.0.0.1"), &r), kCtpOk);
}

TEST(ConfigValuesTest, FormatsOnlyTheValuesItSends) {
    // Disabled settings send no texts, so their fields are not looked at.
    ConfigRequest r;
    CtpPppoe p{};
    // The field is full of line feeds and has no terminator, two reasons for a refusal if it were
    // read. enabled is 0, so the build succeeds.
    std::memset(p.user, '\n', sizeof p.user);
    EXPECT_EQ(BuildSetPppoe(p, &r), kCtpOk);
    CtpNicInfo n{};
    // DHCP has to be on here: with a fixed address the quotes below would be refused.
    n.dhcp = 1;
    n.auto_dns = 1;
    std::memset(n.address, '"', sizeof n.address);
    EXPECT_EQ(BuildSetNicInfo(n, &r), kCtpOk);
}

TEST(ConfigValuesTest, WirelessFormFollowsTypeAndVersion) {
    CtpDeviceInfo d{};
    d.device_type = 10;
    // For type 10 the version decides, and the change comes between 2.2.6 and 2.2.7.
    std::strcpy(d.software_version, "2.2.6");
    EXPECT_FALSE(WirelessUsesNewForm(d));
    std::strcpy(d.software_version, "2.2.7");
    EXPECT_TRUE(WirelessUsesNewForm(d));
    // After the common "2.2." the bytes '1' and '7' are compared, and '1' is lower, so 2.2.10
    // counts as older than 2.2.7.
    std::strcpy(d.software_version, "2.2.10");  // compared byte by byte
    EXPECT_FALSE(WirelessUsesNewForm(d));
    // The version text is still 2.2.10, so the different answer comes from the device type alone.
    d.device_type = 11;
    EXPECT_TRUE(WirelessUsesNewForm(d));
}

}  // namespace
}  // namespace zandor
