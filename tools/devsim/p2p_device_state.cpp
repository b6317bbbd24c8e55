/*
 * Builds the records a simulated device reports and passes events on to its links. The constructor
 * fills everything once through fill: fixed settings first, then recordings and log entries dated
 * back from the current time. After that, links attach and detach themselves as sinks, and
 * raise_event sends to those attached at that moment. The sink set is guarded by links_mutex_; the
 * functions here take no lock for the records.
 */
#include "tools/devsim/p2p_device_state.h"

#include <cstring>
#include <ctime>

namespace devsim {

namespace {

// Copies at most N - 1 bytes into the cleared field, so the text always ends in a zero: "admin" in
// a field of 4 becomes "adm".
template <size_t N>
void put_text(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// For plain structs only, as memset overwrites the whole object. Fields that fill does not set are
// therefore zero, not indeterminate.
template <class T>
T zeroed() {
    T t;
    std::memset(&t, 0, sizeof t);
    return t;
}

// Two spans, 8:00 to 12:00 and 13:00 to 18:00. num has to equal the number of entries filled in.
KVTimePlan working_hours() {
    auto p = zeroed<KVTimePlan>();
    p.weekInf = 0x1F;  // Monday to Friday
    p.num = 2;
    p.entries[0] = {8, 0, 12, 0};
    p.entries[1] = {13, 0, 18, 0};
    return p;
}

kcs_datetime datetime_of(const std::tm& t) {
    auto d = zeroed<kcs_datetime>();
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    d.year = static_cast<uint16_t>(t.tm_year + 1900);
    d.mon = static_cast<uint8_t>(t.tm_mon + 1);
    d.mday = static_cast<uint8_t>(t.tm_mday);
    d.hour = static_cast<uint8_t>(t.tm_hour);
    d.min = static_cast<uint8_t>(t.tm_min);
    d.sec = static_cast<uint8_t>(t.tm_sec);
    return d;
}

// Expects fresh records: the structs are overwritten, but video_params, recordings and log are
// appended to, so a second call would double them.
void fill(P2pDeviceRecords& r, const std::string& serial, int recordings, int recent,
          int32_t recording_seconds) {
    // The texts in record order: platform identifier, platform version,
    // user, serial number, MAC address, device name, firmware version; then
    // device type, channels, storage size and free storage.
    r.base_info = zeroed<CmdGetBaseInfo>();
    put_text(r.base_info.text0, "devsim");
    put_text(r.base_info.text1, "P2P 1.0");
    put_text(r.base_info.text2, "admin");
    put_text(r.base_info.text3, serial);
    put_text(r.base_info.text4, "00:11:22:33:44:00");
    put_text(r.base_info.text5, "devsim camera");
    put_text(r.base_info.text6, "V2.1.0");
    r.base_info.value[0] = 1;
    r.base_info.value[1] = 1;
    r.base_info.value[2] = 8192;
    r.base_info.value[3] = 4096;

    r.net = zeroed<KVNetInfo>();
    r.net.IpType = 1;
    r.net.DnsType = 1;
    put_text(r.net.cIp, "192.168.77.101");
    put_text(r.net.cNetMask, "255.255.255.0");
    put_text(r.net.cGateway, "192.168.77.1");
    put_text(r.net.cMDns, "192.168.77.1");
    put_text(r.net.cSDns, "0.0.0.0");
    r.net.chttpPort = 80;

    r.mail = zeroed<KVMailInfo>();
    put_text(r.mail.RvrAdr, "owner@example.org");
    put_text(r.mail.SvrAdr, "smtp.example.org");
    put_text(r.mail.Uname, "camera");
    put_text(r.mail.Upwd, "mail-secret");
    put_text(r.mail.SendAdr, "camera@example.org");
    r.mail.port = 25;
    r.mail.Authenticate = 1;

    r.osd = zeroed<KVOSDInfo>();
    r.osd.NeedDate = 1;
    r.osd.NeedDevName = 1;
    r.osd.DevNamePos = 1;
    put_text(r.osd.OtherInfo, serial);

    r.time = zeroed<KVTimeInfo>();
    r.time.timeMode = 4;
    r.time.timeArea = 20;
    put_text(r.time.server, "pool.ntp.org");
    r.time.Interval = 24;
    put_text(r.time.gmtInf, "GMT+00:00");

    r.wifi = zeroed<_tagWifiSetting>();
    put_text(r.wifi.ssid, "devsim-lan");
    put_text(r.wifi.key, "wifi-secret");
    r.wifi.security = 3;
    // The first access point has the same name and security value as the Wi-Fi settings above, so
    // the scan list shows the configured network.
    r.access_points = {{"devsim-lan", 3, 90}, {"neighbour", 3, 45}, {"guest", 0, 9}};

    r.cover = zeroed<CoverDetection>();
    r.cover.sen = 50;
    r.timing_capture = zeroed<TimingCaptureDetection>();
    r.timing_capture.Interval = 60;
    r.timing_record = zeroed<TimingRecordDetection>();
    r.timing_record.PackingTime = 600;
    r.cloud_alarm = zeroed<CloudAlarm>();
    r.cloud_alarm.IsOpenMotionDetection = 1;
    r.cloud_alarm.MontionDetectionLevel = 3;
    r.cloud_alarm.SoundDetectionLevel = 2;

    r.motion = zeroed<KVMotionDetection>();
    r.motion.OpenIt = 1;
    // areanum and timenum must follow the areas and plans set below, two of each here; change them
    // together.
    r.motion.areanum = 2;
    r.motion.areas[0] = {60, 0, 0, 10, 10};
    r.motion.areas[1] = {40, 12, 8, 6, 9};
    r.motion.timenum = 2;
    r.motion.plans[0] = working_hours();
    r.motion.plans[1] = working_hours();
    // Bits 5 and 6, the two that the 0x1F of working_hours leaves free, so the two plans never
    // share a day.
    r.motion.plans[1].weekInf = 0x60;  // the weekend
    r.sound = zeroed<KVSoundDetection>();
    r.sound.sen = 30;
    r.sound.num = 1;
    r.sound.plans[0] = working_hours();
    r.i2o = zeroed<KVI2ODetection>();
    r.i2o.InputElectricityLevel = 1;
    r.i2o.OutPutTime = 10;
    r.i2o.num = 1;
    r.i2o.plans[0] = working_hours();

    r.kv_info = zeroed<CmdKVInfo>();
    r.ap_wifi = zeroed<AP_Wifi>();
    r.state = zeroed<KVDeviceState>();
    r.state.state = 1;

    r.record_plans = zeroed<CmdSetRecordPlanListResp>();
    // One plan in use. Its start stays zero and its end is 23:59:59 with all seven days listed, so
    // it covers the whole week.
    r.record_plans.count = 1;
    auto& plan = r.record_plans.plans[0];
    plan.state = 3;
    plan.end_hour = 23;
    plan.end_min = 59;
    plan.end_sec = 59;
    plan.day_count = 7;
    for (int d = 0; d < 7; ++d)
        plan.week_days[d] = d;

    // Two entries told apart by small[0]: entry 0 is 1920 by 1080, entry 1 is 640 by 360.
    for (int i = 0; i < 2; ++i) {
        auto p = zeroed<kcs_video_param_new>();
        p.small[0] = static_cast<uint8_t>(i);
        p.small[1] = 25;
        p.small[2] = 2;
        p.small[3] = 1;
        p.wide[0] = static_cast<uint16_t>(i == 0 ? 4096 : 512);
        p.wide[1] = static_cast<uint16_t>(i == 0 ? 1920 : 640);
        p.wide[2] = static_cast<uint16_t>(i == 0 ? 1080 : 360);
        r.video_params.push_back(p);
    }

    // Recordings: two a day, on the days before today, at 10:00 and 15:30;
    // then the recent ones, 5 minutes apart, the last 5 minutes ago.
    const std::time_t now = std::time(nullptr);
    // Adds one recording and one log entry with the same start time, so both lists stay equally
    // long and share their indexes.
    auto add = [&](const std::tm& day) {
        // Taken before the push, so numbering starts at 0 and runs on through both loops below:
        // after 4 older recordings the first recent one is number 4.
        const auto i = static_cast<int>(r.recordings.size());
        const kcs_datetime start = datetime_of(day);
        auto e = zeroed<CmdPlayBackReq>();
        e.device_word[0] = static_cast<uint32_t>(i);
        e.device_word[1] = 0;
        e.year = start.year;
        e.mon = start.mon;
        e.mday = start.mday;
        e.hour = start.hour;
        e.min = start.min;
        e.sec = start.sec;
        e.duration = recording_seconds;
        r.recordings.push_back(e);

        auto entry = zeroed<KVLogInf>();
        entry.time = start;
        // Cycles through 1, 2, 3 by index, while the description alternates between two texts, so
        // the pair repeats every six entries.
        entry.type = 1 + i % 3;
        put_text(entry.description, i % 2 == 0 ? "motion alarm" : "recording started");
        r.log.push_back(entry);
    };
    for (int i = 0; i < recordings; ++i) {
        std::tm day{};
        // Integer division gives two entries the same day: for 4 recordings, i = 0 and 1 fall 2
        // days back, i = 2 and 3 fall 1 day back. The smallest result is 1, so none is dated
        // today.
        const std::time_t at = now - static_cast<std::time_t>((recordings - i + 1) / 2) * 86400;
        localtime_r(&at, &day);
        // Only the time of day is replaced; the local date from localtime_r stays.
        day.tm_hour = i % 2 == 0 ? 10 : 15;
        day.tm_min = i % 2 == 0 ? 0 : 30;
        day.tm_sec = 0;
        add(day);
    }
    constexpr std::time_t kRecentStepSeconds = 5 * 60;
    // Counts down so the oldest comes first: 3 recent ones start 15, 10 and 5 minutes ago. A count
    // of zero adds none.
    for (int i = recent; i > 0; --i) {
        std::tm at{};
        const std::time_t when = now - static_cast<std::time_t>(i) * kRecentStepSeconds;
        localtime_r(&when, &at);
        add(at);
    }
}

}  // namespace

P2pDeviceState::P2pDeviceState(const std::string& serial, int recordings, int recent,
                               int32_t recording_seconds) {
    fill(records_, serial, recordings, recent, recording_seconds);
}

// Only the pointer is kept, so the sink must detach before it is destroyed.
void P2pDeviceState::attach(P2pLinkSink* sink) {
    std::lock_guard lock(links_mutex_);
    links_.insert(sink);
}

// Waits for a raise_event in progress, as both take links_mutex_. Once it returns, no event is
// being sent to this sink and none will be.
void P2pDeviceState::detach(P2pLinkSink* sink) {
    std::lock_guard lock(links_mutex_);
    links_.erase(sink);
}

// Returns how many links took the event, 0 when none is attached.
int P2pDeviceState::raise_event(int32_t code) {
    const uint8_t channel[4] = {0, 0, 0, 0};
    // Held during all the sends so that no sink can go away midway. A sink must not call attach or
    // detach from send_event, as it would wait for this lock, and a slow one delays the rest.
    std::lock_guard lock(links_mutex_);
    int sent = 0;
    for (P2pLinkSink* sink : links_) {
        if (sink->send_event(code, channel)) ++sent;
    }
    return sent;
}

}  // namespace devsim
