// The device's settings as the golden exchange files show them, and the
// answer bytes in which a device sends them.
#pragma once

#include <cstdint>
#include <vector>

#include "halvex/kvp2p.h"

namespace veltro_settings_test {

KVMailInfo sample_mail();
KVOSDInfo sample_osd();
KVNetInfo sample_net();
KVTimeInfo sample_time();  // nowTime 2015-03-07 10:20:30
KVGetLogInfList sample_log();
KVMotionDetection sample_motion();  // two areas, two plans
KVSoundDetection sample_sound();
KVI2ODetection sample_i2o();
CoverDetection sample_cover();
TimingCaptureDetection sample_timing_capture();
TimingRecordDetection sample_timing_record();
CloudAlarm sample_cloud_alarm();

// List answers: the count word, then the entries.
std::vector<uint8_t> log_answer(const KVGetLogInfList& list);
std::vector<uint8_t> video_param_answer(const std::vector<kcs_video_param_new>& entries);
std::vector<uint8_t> plan_list_answer(const std::vector<RecordPlanEntry>& plans);

kcs_video_param_new video_param(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t w, uint16_t h,
                                uint16_t r);

}  // namespace veltro_settings_test
