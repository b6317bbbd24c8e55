/*
 * Builds fixed device records for the tests and turns lists of them into the bytes a device would
 * send. Each record function starts from a zeroed record or fills it by position, so fields not
 * named here are zero. The golden files hold the same values, so a change here needs the matching
 * golden file changed too. The list functions all go through one template that writes the count
 * and then the encoded entries.
 */
#include "tests/veltro_settings/sample_records.h"

#include "common/p2precords/record_fields.h"
#include "platform/base/byte_order.h"
#include "tests/veltro_settings/bridge_fixture.h"

namespace veltro_settings_test {

namespace {

// The seventh member is set to 0, so no sample date carries a value there.
kcs_datetime date_time(uint16_t year, uint8_t mon, uint8_t mday, uint8_t hour, uint8_t min,
                       uint8_t sec) {
    return kcs_datetime{year, mon, mday, hour, min, sec, 0};
}

// Writes a 32-bit little-endian count, then the entries back to back without separators. Two
// entries start with 02 00 00 00; an empty vector gives just four zero bytes.
template <class Entry>
std::vector<uint8_t> counted_answer(const std::vector<Entry>& entries) {
    std::vector<uint8_t> out;
    platform::append_le32(out, static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        const auto bytes = p2precords::encode(e);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace

// The password "secret" is also spelled out in the golden test, which expects the stored form to
// open to it, so both must change together.
KVMailInfo sample_mail() {
    KVMailInfo r{};
    put_text(r.RvrAdr, "to@example.com");
    put_text(r.SvrAdr, "smtp.example.com");
    put_text(r.Uname, "camera");
    put_text(r.Upwd, "secret");
    put_text(r.SendAdr, "from@example.com");
    r.port = 25;
    r.Authenticate = 1;
    r.EncryptionType = 2;
    return r;
}

// The line break test replaces OtherInfo with a longer text that starts with "Gate" and expects
// the same golden file, so its first line must stay equal to the text here.
KVOSDInfo sample_osd() {
    KVOSDInfo r{};
    r.NeedDate = 1;
    r.NeedDevName = 1;
    r.DataPos = 0;
    r.DevNamePos = 2;
    put_text(r.OtherInfo, "Gate");
    r.OtherPos = 3;
    return r;
}

KVNetInfo sample_net() {
    KVNetInfo r{};
    r.IpType = 0;
    r.DnsType = 1;
    put_text(r.cIp, "192.168.1.10");
    put_text(r.cNetMask, "255.255.255.0");
    put_text(r.cGateway, "192.168.1.1");
    put_text(r.cMDns, "8.8.8.8");
    put_text(r.cSDns, "8.8.4.4");
    r.chttpPort = 8080;
    return r;
}

// The two dates differ in every part, from year to second, so mixing up nowTime and SetTime shows
// in the output.
KVTimeInfo sample_time() {
    KVTimeInfo r{};
    r.nowTime = date_time(2015, 3, 7, 10, 20, 30);
    r.timeMode = 4;
    r.timeArea = 8;
    r.SetTime = date_time(2016, 12, 31, 23, 59, 58);
    put_text(r.server, "pool.ntp.org");
    r.Interval = 24;
    put_text(r.gmtInf, "GMT+08:00");
    return r;
}

// num must match the entries filled in, since log_answer() sends that many. The stale-section test
// raises it to 3 and copies entries[1] into the free entries[2].
KVGetLogInfList sample_log() {
    KVGetLogInfList r{};
    r.num = 2;
    r.entries[0].time = date_time(2015, 3, 7, 10, 20, 30);
    r.entries[0].type = 1;
    r.entries[0].chn = 0;
    put_text(r.entries[0].description, "motion alarm");
    r.entries[1].time = date_time(2015, 3, 8, 1, 2, 3);
    r.entries[1].type = 4;
    r.entries[1].chn = 1;
    put_text(r.entries[1].description, "login admin");
    return r;
}

// Two areas and two plans, with the counts set by hand beside the entries. The second plan has
// weekInf set but num 0, which covers a plan without times. As bits, 127 sets the lowest seven and
// 65 (64 + 1) only the first and the seventh.
KVMotionDetection sample_motion() {
    KVMotionDetection r{};
    r.OpenIt = 1;
    r.chn = 0;
    r.emailNotification = 1;
    r.triggerOutput = 0;
    r.areanum = 2;
    r.areas[0] = KVAlarmArea{3, 1, 2, 10, 20};
    r.areas[1] = KVAlarmArea{5, 30, 4, 6, 8};
    r.timenum = 2;
    r.plans[0].weekInf = 127;
    r.plans[0].num = 2;
    r.plans[0].entries[0] = KVDetectionTime{8, 0, 12, 30};
    r.plans[0].entries[1] = KVDetectionTime{13, 15, 18, 0};
    r.plans[1].weekInf = 65;
    r.plans[1].num = 0;
    return r;
}

KVSoundDetection sample_sound() {
    KVSoundDetection r{};
    r.OpenIt = 1;
    r.chn = 0;
    r.emailNotification = 0;
    r.triggerOutput = 1;
    r.sen = 60;
    r.num = 1;
    r.plans[0].weekInf = 31;
    r.plans[0].num = 1;
    r.plans[0].entries[0] = KVDetectionTime{0, 0, 23, 59};
    return r;
}

// The twelve settings hold 1 to 12, each value once, so a writer that swaps two fields or skips
// one gives a different file. num is 0, which covers a detection with no plans.
KVI2ODetection sample_i2o() {
    KVI2ODetection r{};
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
    r.num = 0;
    return r;
}

CoverDetection sample_cover() {
    return CoverDetection{1, 0, 50};
}

TimingCaptureDetection sample_timing_capture() {
    TimingCaptureDetection r{};
    r.OpenTimingCapture = 1;
    r.chn = 0;
    r.Interval = 30;
    r.emailNotification = 1;
    return r;
}

TimingRecordDetection sample_timing_record() {
    TimingRecordDetection r{};
    r.OpenTimingRecord = 1;
    r.chn = 0;
    r.PackingTime = 600;
    return r;
}

// Filled by position, so the values depend on the order in which CloudAlarm declares its members.
CloudAlarm sample_cloud_alarm() {
    return CloudAlarm{1, 2, 0, 3, 1, 4, 0, 5};
}

// Sends just the first num entries, not the whole array: with num 2, entries[0] and entries[1] go
// out. num must be from 0 to the size of the array, because it is used as the end of the copied
// range.
std::vector<uint8_t> log_answer(const KVGetLogInfList& list) {
    return counted_answer(std::vector<KVLogInf>(list.entries, list.entries + list.num));
}

std::vector<uint8_t> video_param_answer(const std::vector<kcs_video_param_new>& entries) {
    return counted_answer(entries);
}

std::vector<uint8_t> plan_list_answer(const std::vector<RecordPlanEntry>& plans) {
    return counted_answer(plans);
}

// Sets four values of small and three of wide; whatever else the record holds stays zero.
kcs_video_param_new video_param(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t w, uint16_t h,
                                uint16_t r) {
    kcs_video_param_new e{};
    e.small[0] = a;
    e.small[1] = b;
    e.small[2] = c;
    e.small[3] = d;
    e.wide[0] = w;
    e.wide[1] = h;
    e.wide[2] = r;
    return e;
}

}  // namespace veltro_settings_test
