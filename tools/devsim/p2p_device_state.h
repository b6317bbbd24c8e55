// The settings and recordings of one simulated device, shared by all of its
// P2P links (a settings link sees what a live link set): canned records of
// the exact layouts, changed by the set commands. Also the links that are up,
// so that an event can be raised on demand.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "halvex/kvp2p.h"
#include "tools/devsim/p2p_command_handler.h"

namespace devsim {

// One access point the device sees; answered as a 40-byte list entry
// {network name char[32], security type u32, signal strength u32}.
struct AccessPoint {
    std::string name;
    uint32_t security = 0;
    uint32_t signal = 0;
};

struct P2pDeviceRecords {
    CmdGetBaseInfo base_info;
    KVNetInfo net;
    KVMailInfo mail;
    KVOSDInfo osd;
    KVTimeInfo time;
    _tagWifiSetting wifi;
    std::vector<AccessPoint> access_points;
    CoverDetection cover;
    TimingCaptureDetection timing_capture;
    TimingRecordDetection timing_record;
    CloudAlarm cloud_alarm;
    KVMotionDetection motion;
    KVSoundDetection sound;
    KVI2ODetection i2o;
    CmdKVInfo kv_info;
    AP_Wifi ap_wifi;
    KVDeviceState state;
    CmdSetRecordPlanListResp record_plans;
    std::vector<kcs_video_param_new> video_params;
    std::vector<KVLogInf> log;
    // The SD card's recordings, oldest first.
    std::vector<CmdPlayBackReq> recordings;
    int32_t power_freq = 1;
    int32_t rotation = 0;
    int32_t scene = 1;
    uint32_t color = 0x32323232;
    std::string password;
    int32_t init_value = -1;  // the last initialisation asked for
    int reboots = 0;
};

class P2pDeviceState {
public:
    // `recordings` on the days before today, `recent` more in the last hour;
    // `recording_seconds`: the length of each (the playback clip).
    P2pDeviceState(const std::string& serial, int recordings, int recent,
                   int32_t recording_seconds);

    // Runs `f` on the records under the device's lock.
    template <class F>
    auto with_records(F&& f) {
        std::lock_guard lock(mutex_);
        return f(records_);
    }

    void attach(P2pLinkSink* sink);
    void detach(P2pLinkSink* sink);
    // Sends device event `code` on every link of the device; the number of
    // links it went out on.
    int raise_event(int32_t code);

private:
    std::mutex mutex_;
    P2pDeviceRecords records_;
    std::mutex links_mutex_;
    std::set<P2pLinkSink*> links_;
};

}  // namespace devsim
