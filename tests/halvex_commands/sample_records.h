// One filled record of each kind with its golden wire bytes, written from
// the documented offsets. Records start zeroed (padding included), so a
// decoded record can be compared with memcmp.
#pragma once

#include <cstring>

#include "halvex/kvp2p.h"
#include "tests/halvex_commands/golden_layout.h"

namespace halvex_test {

// The two halves are written independently, the record by field name and the golden bytes by
// offset, so a mistake in the layout cannot hide in both. A field given a value in one half must
// be given it by hand in the other.
template <class T>
struct Sample {
    T record;
    ByteVec golden;
};

// Copies the closing zero as well and is told no field size, so the text must be at least one
// character shorter than its field. The bytes after it keep the zeros the record started with.
inline void set_text(char* field, const char* text) {
    std::strcpy(field, text);
}

// The values need seven bytes, while KVTimeInfo puts the field after a date-time eight bytes on.
// Starting from zero settles what is left over, which matters once records are compared with
// memcmp.
inline kcs_datetime make_datetime(uint16_t y, uint8_t mo, uint8_t d, uint8_t h, uint8_t mi,
                                  uint8_t s) {
    auto t = zeroed<kcs_datetime>();
    t.year = y;
    t.mon = mo;
    t.mday = d;
    t.hour = h;
    t.min = mi;
    t.sec = s;
    return t;
}

// The year takes two bytes, low byte first: 2015 is 0x07DF, so the whole record reads DF 07 03 07.
inline Sample<kcs_date> sample_date() {
    auto r = zeroed<kcs_date>();
    r.year = 2015;
    r.mon = 3;
    r.mday = 7;
    return {r, layout(4, {{0, le16(2015)}, {2, {3}}, {3, {7}}})};
}

inline Sample<kcs_datetime> sample_datetime() {
    return {make_datetime(2015, 3, 7, 10, 20, 30), datetime(2015, 3, 7, 10, 20, 30)};
}

// The channel is 0 and therefore has no entry in the golden list; just the stream at offset 4
// shows.
inline Sample<kcs_chnvideo> sample_chnvideo() {
    auto r = zeroed<kcs_chnvideo>();
    r.channel = 0;
    r.stream = 1;
    return {r, layout(8, {{4, le32(1)}})};
}

// The four values differ, so two fields swapped would change the bytes. The selector and the extra
// value are 16 bits wide and share the four bytes from offset 8.
inline Sample<CmdStartVideoReq> sample_start_video() {
    auto r = zeroed<CmdStartVideoReq>();
    r.video_channel = 1;
    r.stream_kind = 2;
    r.stream_selector = 101;
    r.stream_extra = 3;
    return {r, layout(16, {{0, le32(1)}, {4, le32(2)}, {8, le16(101)}, {10, le16(3)}})};
}

inline Sample<CmdStartAudioReq> sample_start_audio() {
    auto r = zeroed<CmdStartAudioReq>();
    r.enable = 1;
    return {r, layout(4, {{0, le32(1)}})};
}

// The two values sit in the middle of the 16 bytes, at 4 and 8; the four bytes on either side stay
// zero and still count towards the length.
inline Sample<CmdPtzCtrlReq> sample_ptz() {
    auto r = zeroed<CmdPtzCtrlReq>();
    r.code = 129;
    r.value = 5;
    return {r, layout(16, {{4, le32(129)}, {8, le32(5)}})};
}

// The flag is the second half of the record; the four bytes before it stay zero.
inline Sample<CmdSetPowerFreqReq> sample_power_freq() {
    auto r = zeroed<CmdSetPowerFreqReq>();
    r.flag = 1;
    return {r, layout(8, {{4, le32(1)}})};
}

// Four single bytes at the very end, in the order brightness, contrast, saturation, hue. The eight
// bytes before them stay zero.
inline Sample<CmdSetVideoColorReq> sample_video_color() {
    auto r = zeroed<CmdSetVideoColorReq>();
    r.brightness = 50;
    r.contrast = 60;
    r.saturation = 70;
    r.hue = 80;
    return {r, layout(12, {{8, {50, 60, 70, 80}}})};
}

// Marks the borders between the three arrays. The wide values are two bytes each from offset 4,
// and 0x0506 must come out as 06 05, which shows the byte order. They end at offset 10, so rest[9]
// is byte 19, the last of the 20.
inline Sample<kcs_video_param_new> sample_video_param() {
    auto r = zeroed<kcs_video_param_new>();
    r.small[0] = 1;
    r.small[1] = 2;
    r.small[2] = 3;
    r.small[3] = 4;
    r.wide[0] = 0x0506;
    r.wide[1] = 1920;
    r.wide[2] = 1080;
    r.rest[9] = 0xEE;
    return {r, layout(20, {{0, {1, 2, 3, 4}},
                           {4, le16(0x0506)},
                           {6, le16(1920)},
                           {8, le16(1080)},
                           {19, {0xEE}}})};
}

// Each text has a fixed slot of 32 bytes: "home" is followed by 28 zeros before the key starts at
// 32, and the number follows both slots at 64.
inline Sample<_tagWifiSetting> sample_wifi() {
    auto r = zeroed<_tagWifiSetting>();
    set_text(r.ssid, "home");
    set_text(r.key, "secret");
    r.security = 3;
    return {r, layout(68, {{0, chars("home")}, {32, chars("secret")}, {64, le32(3)}})};
}

// The slot of text4 runs from 80 to 112, and its 31 characters plus the closing zero fill those 32
// bytes exactly, so a slot one byte too short would show. The other texts have slots of 20 bytes.
// The -2 checks a negative number, which goes out as FE FF FF FF.
inline Sample<CmdGetBaseInfo> sample_base_info() {
    auto r = zeroed<CmdGetBaseInfo>();
    set_text(r.text0, "IPCAM");
    set_text(r.text1, "SN123");
    set_text(r.text2, "V1.0");
    set_text(r.text3, "HW2");
    set_text(r.text4, "thirty-one characters long text");
    set_text(r.text5, "T5");
    set_text(r.text6, "T6");
    r.value[0] = 1;
    r.value[1] = -2;
    r.value[2] = 3;
    r.value[3] = 4;
    return {r, layout(168, {{0, chars("IPCAM")},
                            {20, chars("SN123")},
                            {40, chars("V1.0")},
                            {60, chars("HW2")},
                            {80, chars("thirty-one characters long text")},
                            {112, chars("T5")},
                            {132, chars("T6")},
                            {152, le32(1)},
                            {156, le32(-2)},
                            {160, le32(3)},
                            {164, le32(4)}})};
}

// Five address slots of 16 bytes, enough for the 15 characters of the longest dotted IPv4 address
// and a closing zero, run from 4 to 84. The port's two bytes end the record at 86 with no padding,
// the same 86 that the chunked answer in request_test.cpp delivers as 40 and 46 bytes.
inline Sample<KVNetInfo> sample_net_info() {
    auto r = zeroed<KVNetInfo>();
    r.IpType = 1;
    r.DnsType = 0;
    set_text(r.cIp, "192.168.1.10");
    set_text(r.cNetMask, "255.255.255.0");
    set_text(r.cGateway, "192.168.1.1");
    set_text(r.cMDns, "8.8.8.8");
    set_text(r.cSDns, "8.8.4.4");
    r.chttpPort = 8080;
    return {r, layout(86, {{0, le16(1)},
                           {2, le16(0)},
                           {4, chars("192.168.1.10")},
                           {20, chars("255.255.255.0")},
                           {36, chars("192.168.1.1")},
                           {52, chars("8.8.8.8")},
                           {68, chars("8.8.4.4")},
                           {84, le16(8080)}})};
}

// Five text slots of 48 bytes reach to 240, three 32-bit numbers follow, and the reserved text
// takes the last 48 bytes, from 252 to 300.
inline Sample<KVMailInfo> sample_mail() {
    auto r = zeroed<KVMailInfo>();
    set_text(r.RvrAdr, "to@example.org");
    set_text(r.SvrAdr, "smtp.example.org");
    set_text(r.Uname, "cam");
    set_text(r.Upwd, "mailpass");
    set_text(r.SendAdr, "cam@example.org");
    r.port = 25;
    r.Authenticate = 1;
    r.EncryptionType = 2;
    set_text(r.reserved, "r");
    return {r, layout(300, {{0, chars("to@example.org")},
                            {48, chars("smtp.example.org")},
                            {96, chars("cam")},
                            {144, chars("mailpass")},
                            {192, chars("cam@example.org")},
                            {240, le32(25)},
                            {244, le32(1)},
                            {248, le32(2)},
                            {252, chars("r")}})};
}

// The two flags are 16 bits wide and share the first four bytes, while the positions take four
// bytes each. The text slot runs from 12 to 60, which leaves OtherPos as the last four bytes.
inline Sample<KVOSDInfo> sample_osd() {
    auto r = zeroed<KVOSDInfo>();
    r.NeedDate = 1;
    r.NeedDevName = 1;
    r.DataPos = 2;
    r.DevNamePos = 3;
    set_text(r.OtherInfo, "gate");
    r.OtherPos = 4;
    return {r, layout(64, {{0, le16(1)},
                           {2, le16(1)},
                           {4, le32(2)},
                           {8, le32(3)},
                           {12, chars("gate")},
                           {60, le32(4)}})};
}

inline Sample<KVInitSet> sample_init() {
    auto r = zeroed<KVInitSet>();
    r.value = 1;
    return {r, layout(4, {{0, le32(1)}})};
}

// The two date-times differ in every part, from the year down to the second, so neither can pass
// for the other. Both texts have 48-byte slots: 24 to 72 and 76 to 124.
inline Sample<KVTimeInfo> sample_time() {
    auto r = zeroed<KVTimeInfo>();
    r.nowTime = make_datetime(2024, 12, 31, 23, 59, 58);
    r.timeMode = 4;
    r.timeArea = 30;
    r.SetTime = make_datetime(2025, 1, 1, 0, 0, 1);
    set_text(r.server, "pool.ntp.org");
    r.Interval = 60;
    set_text(r.gmtInf, "GMT+08:00");
    return {r, layout(124, {{0, datetime(2024, 12, 31, 23, 59, 58)},
                            {8, le32(4)},
                            {12, le32(30)},
                            {16, datetime(2025, 1, 1, 0, 0, 1)},
                            {24, chars("pool.ntp.org")},
                            {72, le32(60)},
                            {76, chars("GMT+08:00")}})};
}

// The second date-time ends at 16, but the kind stands at 20; the four bytes between stay zero. A
// kind of -1 goes out as FF FF FF FF.
inline Sample<KVSearchLOGInf> sample_log_condition() {
    auto r = zeroed<KVSearchLOGInf>();
    r.from = make_datetime(2024, 1, 1, 0, 0, 0);
    r.to = make_datetime(2024, 1, 2, 0, 0, 0);
    r.kind = -1;
    return {r, layout(24, {{0, datetime(2024, 1, 1, 0, 0, 0)},
                           {8, datetime(2024, 1, 2, 0, 0, 0)},
                           {20, le32(-1)}})};
}

// One time plan: weekInf 0x7F, two entries 08:00-12:00 and 13:30-18:00.
inline KVTimePlan make_plan() {
    auto p = zeroed<KVTimePlan>();
    p.weekInf = 0x7F;
    p.num = 2;
    p.entries[0] = {8, 0, 12, 0};
    p.entries[1] = {13, 30, 18, 0};
    return p;
}
// A plan always takes 28 bytes here, whatever its num says: two numbers in the first 8, two
// entries of 4 bytes each, and 12 zero bytes for entries not in use.
inline ByteVec plan_bytes() {
    return layout(28, {{0, le32(0x7F)}, {4, le32(2)}, {8, {8, 0, 12, 0}}, {12, {13, 30, 18, 0}}});
}

// Appends one 28-byte plan for each one asked for, so the length on the wire follows the count: a
// 52-byte fixed part becomes 80 bytes with one plan, 108 with two, and stays 52 with none. The
// count inside the fixed part is not touched here; the caller must have written the same number
// there.
inline ByteVec with_plans(ByteVec fixed, int plans) {
    for (int i = 0; i < plans; ++i) {
        const auto p = plan_bytes();
        fixed.insert(fixed.end(), p.begin(), p.end());
    }
    return fixed;
}

// Areas and plans are sent differently. The area slots have a fixed place, 8 bytes each from 8 to
// 48, so the three not in use still go out as zeros; the plans follow the fixed part and only
// those in use are sent. The number of plans must fit the record's own array.
inline Sample<KVMotionDetection> sample_motion(int plans = 1) {
    auto r = zeroed<KVMotionDetection>();
    r.OpenIt = 1;
    r.chn = 0;
    r.emailNotification = 1;
    r.triggerOutput = 0;
    r.areaResolutionType = 0;
    r.areanum = 2;
    r.areas[0] = {50, 1, 2, 3, 4};
    r.areas[1] = {60, 5, 6, 7, 8};
    r.timenum = plans;
    for (int i = 0; i < plans; ++i)
        r.plans[i] = make_plan();
    return {r, with_plans(layout(52, {{0, {1, 0, 1, 0}},
                                      {4, le16(0)},
                                      {6, le16(2)},
                                      {8, le32(50)},
                                      {12, {1, 2, 3, 4}},
                                      {16, le32(60)},
                                      {20, {5, 6, 7, 8}},
                                      {48, le32(plans)}}),
                          plans)};
}

// The count stands last in the fixed part, at 56, directly before the plans it counts. One plan
// makes 88 bytes, two make 116.
inline Sample<KVSoundDetection> sample_sound(int plans = 1) {
    auto r = zeroed<KVSoundDetection>();
    r.OpenIt = 1;
    r.chn = 2;
    r.emailNotification = 0;
    r.triggerOutput = 1;
    r.sen = 70;
    set_text(r.reserved, "res");
    r.num = plans;
    for (int i = 0; i < plans; ++i)
        r.plans[i] = make_plan();
    return {
        r, with_plans(
               layout(60, {{0, {1, 2, 0, 1}}, {4, le32(70)}, {8, chars("res")}, {56, le32(plans)}}),
               plans)};
}

// The twelve one-byte fields are numbered 1 to 12 in their order, which is what lets pattern(12)
// stand for their bytes. Changing one value here means writing those bytes out.
inline Sample<KVI2ODetection> sample_i2o(int plans = 1) {
    auto r = zeroed<KVI2ODetection>();
    r.OpenInputDetection = 1;
    r.Inputchn = 2;
    r.InputElectricityLevel = 3;
    r.OpenOutputDetection = 4;
    r.OutPutType = 5;
    r.OutPutTime = 6;
    r.LinkageEmailNotification = 7;
    r.LinkageNeedPic = 8;
    r.LinkagetriggerOutput = 9;
    r.LinkagePTZchn = 10;
    r.LinkagePTZPreset = 11;
    r.LinkagePTZPos = 12;
    r.num = plans;
    for (int i = 0; i < plans; ++i)
        r.plans[i] = make_plan();
    return {r, with_plans(layout(16, {{0, pattern(12)}, {12, le32(plans)}}), plans)};
}

// Two 16-bit fields come before a 32-bit one, so the record fills its 8 bytes without a gap.
inline Sample<CoverDetection> sample_cover() {
    auto r = zeroed<CoverDetection>();
    r.OpenCoverDetection = 1;
    r.chn = 2;
    r.sen = 30;
    return {r, layout(8, {{0, le16(1)}, {2, le16(2)}, {4, le32(30)}})};
}

// The interval is a single byte here, between the channel and the mail flag; the reserved text
// fills the other 48 of the 52 bytes.
inline Sample<TimingCaptureDetection> sample_timing_capture() {
    auto r = zeroed<TimingCaptureDetection>();
    r.OpenTimingCapture = 1;
    r.chn = 0;
    r.Interval = 10;
    r.emailNotification = 1;
    set_text(r.reserved, "1");
    return {r, layout(52, {{0, {1, 0, 10, 1}}, {4, chars("1")}})};
}

// The same 600 appears in two forms: as a 32-bit number at 4, bytes 58 02 00 00, and as the
// characters "600" at 8.
inline Sample<TimingRecordDetection> sample_timing_record() {
    auto r = zeroed<TimingRecordDetection>();
    r.OpenTimingRecord = 1;
    r.chn = 3;
    r.PackingTime = 600;
    set_text(r.reserved, "600");
    return {r, layout(56, {{0, le16(1)}, {2, le16(3)}, {4, le32(600)}, {8, chars("600")}})};
}

// Uses the same numbering as sample_i2o: eight one-byte fields hold 1 to 8 in order, so two levels
// or switches exchanged would show.
inline Sample<CloudAlarm> sample_cloud_alarm() {
    auto r = zeroed<CloudAlarm>();
    r.IsOpenMotionDetection = 1;
    r.MontionDetectionLevel = 2;
    r.IsOpenSoundDetection = 3;
    r.SoundDetectionLevel = 4;
    r.IsOpenI2ODetection = 5;
    r.I2ODetectionLevel = 6;
    r.IsOpenOther = 7;
    r.OtherDetectionLevel = 8;
    return {r, pattern(8)};
}

// The range covers one whole day, from 00:00:00 to 23:59:59. The channel of 1000 does not fit one
// byte, so it checks both bytes of its 16-bit field: E8 03.
inline Sample<CmdSearchRecordReq> sample_search() {
    auto r = zeroed<CmdSearchRecordReq>();
    r.record_count = 50;
    r.page = 1;
    r.new_search = 1;
    r.channel = 1000;
    r.record_type = 2;
    r.begin = make_datetime(2015, 3, 7, 0, 0, 0);
    r.end = make_datetime(2015, 3, 7, 23, 59, 59);
    return {r, layout(32, {{0, le32(50)},
                           {4, le32(1)},
                           {8, le16(1)},
                           {10, le16(1000)},
                           {12, le32(2)},
                           {16, datetime(2015, 3, 7, 0, 0, 0)},
                           {24, datetime(2015, 3, 7, 23, 59, 59)}})};
}

// The date and time are written out as separate fields: the year at 8, then five single bytes up
// to 14. Byte 15 stays zero so that the duration starts at 16. A caller may pass another duration,
// and both halves follow it.
inline Sample<CmdPlayBackReq> sample_playback(int32_t duration = 600) {
    auto r = zeroed<CmdPlayBackReq>();
    r.device_word[0] = 0x11111111;
    r.device_word[1] = 0x22222222;
    r.year = 2015;
    r.mon = 3;
    r.mday = 7;
    r.hour = 10;
    r.min = 20;
    r.sec = 30;
    r.duration = duration;
    return {r, layout(20, {{0, le32(0x11111111)},
                           {4, le32(0x22222222)},
                           {8, le16(2015)},
                           {10, {3, 7, 10, 20, 30}},
                           {16, le32(duration)}})};
}

// Day 0 looks the same as an unused slot, so day_count is what says that two entries of week_days
// count. The minutes and seconds not set here stay zero, giving 08:00:00 to 18:30:00.
inline RecordPlanEntry make_record_plan() {
    auto p = zeroed<RecordPlanEntry>();
    p.channel = 0;
    p.state = 3;
    p.begin_hour = 8;
    p.end_hour = 18;
    p.end_min = 30;
    p.day_count = 2;
    p.week_days[0] = 0;
    p.week_days[1] = 6;
    return p;
}
// Each time of day takes three bytes and is followed by one zero byte, at 11 and at 15. The days
// are 32-bit numbers from 20, and the 28 bytes up to 48 have room for seven.
inline ByteVec record_plan_bytes() {
    return layout(48, {{0, le32(0)},
                       {4, le32(3)},
                       {8, {8, 0, 0}},
                       {12, {18, 30, 0}},
                       {16, le32(2)},
                       {20, le32(0)},
                       {24, le32(6)}});
}

// Unlike the time plans above, this list is sent at full size: 4 bytes of count and room for five
// plans of 48 bytes make 244, though only one plan is filled.
inline Sample<CmdSetRecordPlanListResp> sample_record_plans() {
    auto r = zeroed<CmdSetRecordPlanListResp>();
    r.count = 1;
    r.plans[0] = make_record_plan();
    return {r, layout(244, {{0, le32(1)}, {4, record_plan_bytes()}})};
}

}  // namespace halvex_test
