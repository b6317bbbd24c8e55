// The INI exchange files of the settings getters and of the three setters
// that read their settings back from a file.
//
// Each writer applies its keys, in the order the host expects them, to the
// file's text as it is: keys already there are overwritten in place, new
// keys go at the end of their section, new sections at the end of the file,
// and sections of a longer earlier answer stay (the host deletes the file
// before a getter when it wants a clean one). Section names with a counter
// are written as "KVAlarmArea=0", "KVTimePlan=1", "KVDetectionTime1=2",
// "LogInf=3". Numbers are decimal; texts are the field's bytes up to its
// first NUL, cut at a line break (a device text cannot add lines).
//
// Counts are bounded by the record: five areas, five entries per plan, the
// plans the record holds. A writer returns false when the document refused a
// value (it then changed nothing the caller keeps: the file is written
// whole or not at all).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "halvex/kvp2p.h"
#include "platform/base/ini_document.h"

namespace veltro::settings {

using platform::ini::IniDocument;

// File names (in the exchange folder; the host gets ".\" + name).
inline constexpr std::string_view kMailInfoFile = "KVMailInfo.xin";
inline constexpr std::string_view kOsdInfoFile = "KVOSDInfo.xin";
inline constexpr std::string_view kNetInfoFile = "KVNetInfo.xin";
inline constexpr std::string_view kTimeInfoFile = "KVTimeInfo.xin";
inline constexpr std::string_view kLogListFile = "KVGetLogInfList.xin";
inline constexpr std::string_view kMotionFile = "KVMotionDetection.xin";
inline constexpr std::string_view kMotionAreasFile = "KVMotionDetection1.xin";
inline constexpr std::string_view kSoundFile = "KVSoundDetection.xin";
inline constexpr std::string_view kI2OFile = "KVI2ODetection.xin";
inline constexpr std::string_view kCoverFile = "CoverDetection.xin";
inline constexpr std::string_view kTimingCaptureFile = "TimingCaptureDetection.xin";
inline constexpr std::string_view kTimingRecordFile = "TimingRecordDetection.xin";
inline constexpr std::string_view kCloudAlarmFile = "CloudAlarm.xin";

// `Upwd` is written as given: the caller passes the protected form.
bool write_mail_info(IniDocument& doc, const KVMailInfo& r, std::string_view stored_password);
// The mail password of a `KVMailInfo.xin` value: the protected form opens
// to the password; a value written in the clear (by an older version) reads
// as it is.
std::string mail_password_from_file(std::string_view stored);
bool write_osd_info(IniDocument& doc, const KVOSDInfo& r);
bool write_net_info(IniDocument& doc, const KVNetInfo& r);
bool write_time_info(IniDocument& doc, const KVTimeInfo& r);
bool write_log_list(IniDocument& doc, const KVGetLogInfList& r);
// KVMotionDetection.xin: the settings, the areas and the time plans.
bool write_motion_detection(IniDocument& doc, const KVMotionDetection& r);
// KVMotionDetection1.xin: the area count and the areas only.
bool write_motion_areas(IniDocument& doc, const KVMotionDetection& r);
bool write_sound_detection(IniDocument& doc, const KVSoundDetection& r);
bool write_i2o_detection(IniDocument& doc, const KVI2ODetection& r);
bool write_cover_detection(IniDocument& doc, const CoverDetection& r);
bool write_timing_capture(IniDocument& doc, const TimingCaptureDetection& r);
bool write_timing_record(IniDocument& doc, const TimingRecordDetection& r);
bool write_cloud_alarm(IniDocument& doc, const CloudAlarm& r);

// One area of the motion-area editor, in the editor's grid units.
struct MotionArea {
    int32_t level = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The records that the motion, sound and alarm input/output setters send,
// read from their files. Values missing from the motion file's main section
// read as -1, every other missing value as 100; plan counts are limited to
// 0..the plans the record holds and entry counts to 0..5 (a missing count
// sends nothing rather than a negative length). The motion areas come from
// the editor (at most five).
KVMotionDetection read_motion_detection(const IniDocument& doc,
                                        const std::vector<MotionArea>& areas);
KVSoundDetection read_sound_detection(const IniDocument& doc);
KVI2ODetection read_i2o_detection(const IniDocument& doc);

}  // namespace veltro::settings
