/*
 * Turns device settings records into INI keys, and turns three detection files back into records
 * for sending. Each writer puts a `KeyWriter` over the caller's document and returns its `ok()`;
 * the writer holds the current section and a failure flag that stays set. The shared helpers for
 * areas and plans move that current section, so a writer must put its main-section keys before
 * them or select its section again. The readers start from a zeroed record, take each value or its
 * default through `profile_int`, and store only bounded counts. Everything happens in memory;
 * loading and saving are the caller's part.
 */
#include "veltro/settings/exchange_files.h"

#include <algorithm>
#include <cstdio>

#include "veltro/settings/settings_records.h"

namespace veltro::settings {

namespace {

using platform::ini::parse_profile_int;

// Writes keys in order into one section at a time; remembers a refusal.
class KeyWriter {
public:
    // Keeps a reference, so the document must outlive the writer.
    explicit KeyWriter(IniDocument& doc) : doc_(doc) {}

    // Only remembers the name; the document sees a section when the first key is put into it. The
    // choice holds until the next call, across helper functions too.
    void section(std::string name) { section_ = std::move(name); }
    void number(std::string_view key, int64_t value) { put(key, std::to_string(value)); }
    // For fixed-size character fields. A field holding "abc", a line break and "x=1" is stored as
    // "abc", so the rest cannot become a key of its own.
    template <size_t N>
    void text(std::string_view key, const char (&field)[N]) {
        put(key, one_line(field_text(field)));
    }
    void put(std::string_view key, std::string_view value) {
        // After the first refusal the remaining keys are skipped and the flag stays false, so a
        // writer needs only one check at its end.
        if (ok_ && !doc_.set(section_, key, value)) ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    static std::string_view one_line(std::string_view text) {
        // Without a line break the search gives npos, and substr then takes the whole text.
        return text.substr(0, text.find_first_of("\r\n"));
    }

    IniDocument& doc_;
    std::string section_;
    bool ok_ = true;
};

// Builds a numbered section name. The format must take exactly one int; the result is cut at 47
// characters, which the short formats used here do not reach.
std::string counted(const char* format, int a) {
    char name[48];
    std::snprintf(name, sizeof name, format, a);
    return name;
}

// The same for two counters: plan 1 and entry 2 give "KVDetectionTime1=2".
std::string counted(const char* format, int a, int b) {
    char name[48];
    std::snprintf(name, sizeof name, format, a, b);
    return name;
}

// Writes into whatever section is selected, so the caller has to select one first. This lets a log
// entry keep its date-time next to its other keys, while the time settings give each date-time a
// section of its own.
void write_date_time(KeyWriter& w, const kcs_datetime& t) {
    w.number("year", t.year);
    w.number("mon", t.mon);
    w.number("mday", t.mday);
    w.number("hour", t.hour);
    w.number("min", t.min);
    w.number("sec", t.sec);
    w.number("dummy", t.dummy);
}

// Writes one section per plan, each followed by the sections of its entries. On return the last
// plan or entry section is still selected, so keys of the caller's main section must be written
// before this call.
template <size_t N>
void write_plans(KeyWriter& w, const KVTimePlan (&plans)[N], int32_t count) {
    // The count comes from the record: -1 becomes 0 and anything above N becomes N, which keeps
    // `plans[p]` inside the array.
    const int32_t n = std::clamp<int32_t>(count, 0, static_cast<int32_t>(N));
    for (int32_t p = 0; p < n; ++p) {
        const KVTimePlan& plan = plans[p];
        w.section(counted("KVTimePlan=%d", p));
        w.number("weekInf", plan.weekInf);
        // Written as the record has it, while the loop below is bounded separately: a `num` of 7
        // gives "num=7" and five entry sections.
        w.number("num", plan.num);
        const int32_t entries = std::clamp<int32_t>(plan.num, 0, KVP2P_PLAN_ENTRIES);
        for (int32_t j = 0; j < entries; ++j) {
            const KVDetectionTime& e = plan.entries[j];
            w.section(counted("KVDetectionTime%d=%d", p, j));
            w.number("fromhour", e.fromhour);
            w.number("frommin", e.frommin);
            w.number("tohour", e.tohour);
            w.number("tomin", e.tomin);
        }
    }
}

// Leaves the last area's section selected when there is at least one area. The count needs only an
// upper limit, as a count of zero or less runs no loop.
void write_areas(KeyWriter& w, const KVMotionDetection& r) {
    const int areas = std::min<int>(r.areanum, KVP2P_MOTION_AREAS);
    for (int i = 0; i < areas; ++i) {
        const KVAlarmArea& a = r.areas[i];
        w.section(counted("KVAlarmArea=%d", i));
        w.number("sen", a.sen);
        w.number("startx", a.startx);
        w.number("starty", a.starty);
        w.number("Height", a.Height);
        w.number("Width", a.Width);
    }
}

// GetPrivateProfileInt: the default when the key is missing or empty.
int32_t profile_int(const IniDocument& doc, std::string_view section, std::string_view key,
                    int32_t default_value) {
    const auto value = doc.get(section, key);
    if (!value || value->empty()) return default_value;
    // A value that is present goes to the parser even when it is not a number; the default stands
    // in only for a missing or empty one.
    return parse_profile_int(*value);
}

// Keeps the low eight bits: a default of -1 comes back as 255, and a file value of 300 as 44.
uint8_t profile_byte(const IniDocument& doc, std::string_view section, std::string_view key,
                     int32_t default_value) {
    return static_cast<uint8_t>(profile_int(doc, section, key, default_value));
}

// Reads the plans of a detection file; missing values are 100, counts are
// bounded by the record.
template <size_t N>
int32_t read_plans(const IniDocument& doc, int32_t count, KVTimePlan (&plans)[N]) {
    // Used for counts as well as times. A plan whose section is missing reads `num` as 100, which
    // is limited to five, and its five entries then read as 100 in all four fields.
    constexpr int32_t kMissing = 100;
    // Limits the count before it indexes `plans`. A caller's default of -1 gives no plans, while a
    // default of 100 gives as many as the array holds, up to 100.
    const int32_t n = std::clamp<int32_t>(count, 0, static_cast<int32_t>(N));
    for (int32_t p = 0; p < n; ++p) {
        KVTimePlan& plan = plans[p];
        const std::string section = counted("KVTimePlan=%d", p);
        plan.weekInf = profile_int(doc, section, "weekInf", kMissing);
        // The limited value is stored, not just used for the loop, so the record's entry count
        // matches the entries filled below.
        plan.num =
            std::clamp<int32_t>(profile_int(doc, section, "num", kMissing), 0, KVP2P_PLAN_ENTRIES);
        for (int32_t j = 0; j < plan.num; ++j) {
            const std::string entry = counted("KVDetectionTime%d=%d", p, j);
            KVDetectionTime& e = plan.entries[j];
            e.fromhour = profile_byte(doc, entry, "fromhour", kMissing);
            e.frommin = profile_byte(doc, entry, "frommin", kMissing);
            e.tohour = profile_byte(doc, entry, "tohour", kMissing);
            e.tomin = profile_byte(doc, entry, "tomin", kMissing);
        }
    }
    // Callers store this limited count in the record rather than the file's number, so it agrees
    // with the plans that were filled. Plans past it stay zero from the record's initialisation.
    return n;
}

}  // namespace

// The password comes from the argument and `r.Upwd` is not looked at, so what the caller passes is
// exactly what lands in the file.
bool write_mail_info(IniDocument& doc, const KVMailInfo& r, std::string_view stored_password) {
    KeyWriter w(doc);
    w.section("KVMailInfo");
    w.text("RvrAdr", r.RvrAdr);
    w.text("SvrAdr", r.SvrAdr);
    w.text("Uname", r.Uname);
    // Goes through `put`, which unlike `text` does not cut at a line break.
    w.put("Upwd", stored_password);
    w.text("SendAdr", r.SendAdr);
    w.number("port", r.port);
    w.number("Authenticate", r.Authenticate);
    w.number("EncryptionType", r.EncryptionType);
    w.text("reserved", r.reserved);
    return w.ok();
}

bool write_osd_info(IniDocument& doc, const KVOSDInfo& r) {
    KeyWriter w(doc);
    w.section("KVOSDInfo");
    w.number("NeedDate", r.NeedDate);
    w.number("NeedDevName", r.NeedDevName);
    w.number("DataPos", r.DataPos);
    w.number("DevNamePos", r.DevNamePos);
    w.text("OtherInfo", r.OtherInfo);
    w.number("OtherPos", r.OtherPos);
    return w.ok();
}

bool write_net_info(IniDocument& doc, const KVNetInfo& r) {
    KeyWriter w(doc);
    w.section("KVNetInfo");
    w.number("IpType", r.IpType);
    w.number("DnsType", r.DnsType);
    w.text("cIp", r.cIp);
    w.text("cNetMask", r.cNetMask);
    w.text("cGateway", r.cGateway);
    w.text("cMDns", r.cMDns);
    w.text("cSDns", r.cSDns);
    w.number("chttpPort", r.chttpPort);
    return w.ok();
}

// Visits [KVTimeInfo] twice, with the [SetTime] section in between. In an empty document the
// sections therefore appear as nowTime, KVTimeInfo, SetTime, because a new section is added at the
// end and later keys go back to the existing one.
bool write_time_info(IniDocument& doc, const KVTimeInfo& r) {
    // The host finds each date-time in its own section and the marker 1000
    // under its name in [KVTimeInfo].
    constexpr std::string_view kDateTimeMarker = "1000";
    KeyWriter w(doc);
    w.section("nowTime");
    write_date_time(w, r.nowTime);
    w.section("KVTimeInfo");
    w.put("nowTime", kDateTimeMarker);
    w.number("timeMode", r.timeMode);
    w.number("timeArea", r.timeArea);
    w.put("SetTime", kDateTimeMarker);
    w.section("SetTime");
    write_date_time(w, r.SetTime);
    // `write_date_time` wrote into [SetTime]; without selecting the main section again, the
    // server, interval and zone keys would end up there.
    w.section("KVTimeInfo");
    w.text("server", r.server);
    w.number("Interval", r.Interval);
    w.text("gmtInf", r.gmtInf);
    return w.ok();
}

bool write_log_list(IniDocument& doc, const KVGetLogInfList& r) {
    // The bounded count is used both for the "num" key and for the loop, so the file announces
    // exactly as many entries as it has "LogInf" sections from this answer.
    const int32_t n = std::clamp<int32_t>(r.num, 0, static_cast<int32_t>(std::size(r.entries)));
    KeyWriter w(doc);
    w.section("KVGetLogInfList");
    w.number("num", n);
    for (int32_t i = 0; i < n; ++i) {
        const KVLogInf& e = r.entries[i];
        w.section(counted("LogInf=%d", i));
        write_date_time(w, e.time);
        w.number("type", e.type);
        w.number("chn", e.chn);
        w.text("description", e.description);
    }
    return w.ok();
}

bool write_motion_detection(IniDocument& doc, const KVMotionDetection& r) {
    KeyWriter w(doc);
    w.section("KVMotionDetection");
    w.number("OpenIt", r.OpenIt);
    w.number("chn", r.chn);
    w.number("emailNotification", r.emailNotification);
    w.number("triggerOutput", r.triggerOutput);
    w.number("areaResolutionType", r.areaResolutionType);
    w.number("areanum", r.areanum);
    write_areas(w, r);
    // `write_areas` may have left an area's section selected; without this line "timenum" would go
    // into, say, [KVAlarmArea=4].
    w.section("KVMotionDetection");
    // Has to come before `write_plans`, which moves on to the plan sections.
    w.number("timenum", r.timenum);
    write_plans(w, r.plans, r.timenum);
    return w.ok();
}

// Uses the same section and key names as the full motion file, so the two must go into separate
// documents.
bool write_motion_areas(IniDocument& doc, const KVMotionDetection& r) {
    KeyWriter w(doc);
    w.section("KVMotionDetection");
    w.number("areanum", r.areanum);
    write_areas(w, r);
    return w.ok();
}

bool write_sound_detection(IniDocument& doc, const KVSoundDetection& r) {
    KeyWriter w(doc);
    w.section("KVSoundDetection");
    w.number("OpenIt", r.OpenIt);
    w.number("chn", r.chn);
    w.number("sen", r.sen);
    w.number("emailNotification", r.emailNotification);
    w.number("triggerOutput", r.triggerOutput);
    w.text("reserved", r.reserved);
    // `num` is the plan count here. It is written while the main section is still selected, before
    // the plans move the writer on.
    w.number("num", r.num);
    write_plans(w, r.plans, r.num);
    return w.ok();
}

bool write_i2o_detection(IniDocument& doc, const KVI2ODetection& r) {
    KeyWriter w(doc);
    w.section("KVI2ODetection");
    w.number("OpenInputDetection", r.OpenInputDetection);
    w.number("Inputchn", r.Inputchn);
    w.number("InputElectricityLevel", r.InputElectricityLevel);
    w.number("OpenOutputDetection", r.OpenOutputDetection);
    w.number("OutPutType", r.OutPutType);
    w.number("OutPutTime", r.OutPutTime);
    w.number("LinkageEmailNotification", r.LinkageEmailNotification);
    w.number("LinkageNeedPic", r.LinkageNeedPic);
    w.number("LinkagetriggerOutput", r.LinkagetriggerOutput);
    w.number("LinkagePTZchn", r.LinkagePTZchn);
    w.number("LinkagePTZPreset", r.LinkagePTZPreset);
    w.number("LinkagePTZPos", r.LinkagePTZPos);
    // Must stay ahead of `write_plans`, as in the sound writer.
    w.number("num", r.num);
    write_plans(w, r.plans, r.num);
    return w.ok();
}

bool write_cover_detection(IniDocument& doc, const CoverDetection& r) {
    KeyWriter w(doc);
    w.section("CoverDetection");
    w.number("OpenCoverDetection", r.OpenCoverDetection);
    w.number("chn", r.chn);
    w.number("sen", r.sen);
    return w.ok();
}

bool write_timing_capture(IniDocument& doc, const TimingCaptureDetection& r) {
    KeyWriter w(doc);
    w.section("TimingCaptureDetection");
    w.number("OpenTimingCapture", r.OpenTimingCapture);
    w.number("chn", r.chn);
    w.number("Interval", r.Interval);
    w.number("emailNotification", r.emailNotification);
    // The host reads "reserved" as a copy of the notification switch.
    w.number("reserved", r.emailNotification);
    return w.ok();
}

bool write_timing_record(IniDocument& doc, const TimingRecordDetection& r) {
    KeyWriter w(doc);
    w.section("TimingRecordDetection");
    w.number("OpenTimingRecord", r.OpenTimingRecord);
    w.number("chn", r.chn);
    w.number("PackingTime", r.PackingTime);
    // The host reads "reserved" as a copy of the packing time.
    w.number("reserved", r.PackingTime);
    return w.ok();
}

// Four pairs of a switch and its level; a level is written even when its switch is off.
bool write_cloud_alarm(IniDocument& doc, const CloudAlarm& r) {
    KeyWriter w(doc);
    w.section("CloudAlarm");
    w.number("IsOpenMotionDetection", r.IsOpenMotionDetection);
    w.number("MontionDetectionLevel", r.MontionDetectionLevel);
    w.number("IsOpenSoundDetection", r.IsOpenSoundDetection);
    w.number("SoundDetectionLevel", r.SoundDetectionLevel);
    w.number("IsOpenI2ODetection", r.IsOpenI2ODetection);
    w.number("I2ODetectionLevel", r.I2ODetectionLevel);
    w.number("IsOpenOther", r.IsOpenOther);
    w.number("OtherDetectionLevel", r.OtherDetectionLevel);
    return w.ok();
}

// Combines two sources: switches and time plans from the document, areas from the argument. Area
// sections in the document are not read, and neither is "areaResolutionType", which is set to 0.
KVMotionDetection read_motion_detection(const IniDocument& doc,
                                        const std::vector<MotionArea>& areas) {
    constexpr std::string_view kSection = "KVMotionDetection";
    // The byte fields below turn this into 255 through `profile_byte`; only "timenum" sees it as
    // -1.
    constexpr int32_t kMissing = -1;
    // Zeroes the whole record, so areas and plans beyond the stored counts are sent or skipped as
    // zeros, not as leftover memory.
    KVMotionDetection r{};
    r.OpenIt = profile_byte(doc, kSection, "OpenIt", kMissing);
    r.chn = profile_byte(doc, kSection, "chn", kMissing);
    r.emailNotification = profile_byte(doc, kSection, "emailNotification", kMissing);
    r.triggerOutput = profile_byte(doc, kSection, "triggerOutput", kMissing);
    r.areaResolutionType = 0;
    // Areas past the record's limit are dropped without an error, and the stored count is the
    // limited one.
    const size_t area_count = std::min<size_t>(areas.size(), KVP2P_MOTION_AREAS);
    r.areanum = static_cast<uint16_t>(area_count);
    for (size_t i = 0; i < area_count; ++i) {
        const MotionArea& a = areas[i];
        r.areas[i].sen = a.level;
        // The editor gives edges, the record wants a start and a size: left 2, right 10, top 1 and
        // bottom 5 become startx 2, Width 8, starty 1 and Height 4. The casts keep only the low
        // byte, so the edges must be ordered and fit 0..255; a right edge one below the left would
        // give 255.
        r.areas[i].startx = static_cast<uint8_t>(a.left);
        r.areas[i].starty = static_cast<uint8_t>(a.top);
        r.areas[i].Height = static_cast<uint8_t>(a.bottom - a.top);
        r.areas[i].Width = static_cast<uint8_t>(a.right - a.left);
    }
    // A missing "timenum" is -1 here, which `read_plans` limits to 0: no plans are read.
    r.timenum = read_plans(doc, profile_int(doc, kSection, "timenum", kMissing), r.plans);
    return r;
}

KVSoundDetection read_sound_detection(const IniDocument& doc) {
    constexpr std::string_view kSection = "KVSoundDetection";
    // Unlike the motion file, a missing plan count is 100 here, so `read_plans` goes through as
    // many plans as the record holds, up to 100.
    constexpr int32_t kMissing = 100;
    KVSoundDetection r{};
    r.chn = profile_byte(doc, kSection, "chn", kMissing);
    r.OpenIt = profile_byte(doc, kSection, "OpenIt", kMissing);
    // Read as a full int, so it does not wrap at 256 like the byte fields around it.
    r.sen = profile_int(doc, kSection, "sen", kMissing);
    r.emailNotification = profile_byte(doc, kSection, "emailNotification", kMissing);
    r.triggerOutput = profile_byte(doc, kSection, "triggerOutput", kMissing);
    r.num = read_plans(doc, profile_int(doc, kSection, "num", kMissing), r.plans);
    return r;
}

KVI2ODetection read_i2o_detection(const IniDocument& doc) {
    constexpr std::string_view kSection = "KVI2ODetection";
    // An empty document therefore gives 100 in each byte field below, the switches included, and
    // not 0.
    constexpr int32_t kMissing = 100;
    KVI2ODetection r{};
    r.OpenInputDetection = profile_byte(doc, kSection, "OpenInputDetection", kMissing);
    r.Inputchn = profile_byte(doc, kSection, "Inputchn", kMissing);
    r.InputElectricityLevel = profile_byte(doc, kSection, "InputElectricityLevel", kMissing);
    r.OpenOutputDetection = profile_byte(doc, kSection, "OpenOutputDetection", kMissing);
    r.OutPutType = profile_byte(doc, kSection, "OutPutType", kMissing);
    r.OutPutTime = profile_byte(doc, kSection, "OutPutTime", kMissing);
    r.LinkageEmailNotification = profile_byte(doc, kSection, "LinkageEmailNotification", kMissing);
    r.LinkageNeedPic = profile_byte(doc, kSection, "LinkageNeedPic", kMissing);
    r.LinkagetriggerOutput = profile_byte(doc, kSection, "LinkagetriggerOutput", kMissing);
    r.LinkagePTZchn = profile_byte(doc, kSection, "LinkagePTZchn", kMissing);
    r.LinkagePTZPreset = profile_byte(doc, kSection, "LinkagePTZPreset", kMissing);
    r.LinkagePTZPos = profile_byte(doc, kSection, "LinkagePTZPos", kMissing);
    r.num = read_plans(doc, profile_int(doc, kSection, "num", kMissing), r.plans);
    return r;
}

}  // namespace veltro::settings
