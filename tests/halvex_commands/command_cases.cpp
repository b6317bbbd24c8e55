/*
 * Builds a table that ties client calls to the requests they should send: a name, the command
 * code, the exact payload bytes and, where the call needs data back, the bytes to answer with. An
 * entry's lambda creates its own input records and result variables, makes the call on the
 * connection it is given and returns the result code, except for the one call that is only sent.
 * No call is made while the table is built. The table is made once, on the first request for it,
 * and shared read-only from then on.
 */
#include "tests/halvex_commands/command_cases.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/halvex_commands/sample_records.h"

namespace halvex_test {

namespace {

// List functions: the block they return is freed here.
template <class List>
int list_call(int (*fn)(P2pConnection*, List**, unsigned int*), P2pConnection* c) {
    // Null from the start, so that free() below has nothing to do if the call fails without
    // handing out a block.
    List* list = nullptr;
    const int r = fn(c, &list, nullptr);
    std::free(list);
    return r;
}

// A lone 32-bit zero, four bytes with no entries behind it, used as the answer for list calls
// whose content does not matter here.
ByteVec empty_list() {
    return le32(0);
}

// Entries follow in ascending order of command code. Positions in the braces are name, code,
// expected request payload, a number that is 8000 in most entries, the call, and optionally the
// answer; an entry without the last one takes the default of CommandCase. {} as payload means that
// the request carries the header alone.
std::vector<CommandCase> make_cases() {
    std::vector<CommandCase> cases;
    // Takes its argument by value and moves it into the table, so a case held in a variable is
    // copied and must be complete before it is added.
    auto add = [&](CommandCase c) { cases.push_back(std::move(c)); };

    add({"GetDateList",
         48,
         {},
         8000,
         [](P2pConnection* c) { return list_call(KVP2pCmdGetDateList, c); },
         empty_list()});
    add({"Reboot", 258, {}, 8000, [](P2pConnection* c) { return KVP2pCmdReboot(c); }});
    add({"UpdateFW", 259, {}, 8000, [](P2pConnection* c) { return KVP2pCmdUpdateFW(c); }});
    // The sample is built twice, its golden bytes now and its record when the lambda runs. Both
    // come from the same function, so the bytes and the record cannot drift apart. The lambda
    // captures nothing, and its record is a local that lives until the call returns, as the call
    // gets a pointer to it.
    add({"StartLiveVideo", 272, sample_start_video().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_start_video().record;
             return KVP2pCmdStartLiveVideo(c, &r);
         }});
    add({"StopLiveVideo", 273, {}, 8000, [](P2pConnection* c) {
             return KVP2pCmdStopLiveVideo(c);
         }});
    add({"StartLiveAudio", 274, sample_start_audio().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_start_audio().record;
             return KVP2pCmdStartLiveAudio(c, &r);
         }});
    add({"StopLiveAudio", 275, {}, 8000, [](P2pConnection* c) {
             return KVP2pCmdStopLiveAudio(c);
         }});
    add({"RequestIFrame", 276, sample_chnvideo().golden, 500, [](P2pConnection* c) {
             const auto r = sample_chnvideo().record;
             return KVP2pCmdRequestIFrame(c, &r);
         }});
    {
        // The call's result is not used: the lambda returns 0 itself to match the signature of the
        // other entries.
        CommandCase ptz{"PTZControl", 277, sample_ptz().golden, 0, [](P2pConnection* c) {
                            const auto r = sample_ptz().record;
                            KVP2pCmdPTZControl(c, &r);
                            return 0;
                        }};
        // Set before add() copies the case; afterwards it would no longer reach the table.
        ptz.send_only = true;
        add(ptz);
    }
    add({"GetPowerFreq", 286, le32(0), 8000,
         [](P2pConnection* c) {
             int v = 0;
             return KVP2pCmdGetPowerFreq(c, &v);
         },
         le32(1)});
    add({"SetPowerFreq", 287, sample_power_freq().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_power_freq().record;
             return KVP2pCmdSetPowerFreq(c, &r);
         }});
    // The request names what is asked for, and the record p is separate and receives the answer.
    // No answer bytes are given, so the entry is about the request; the short-answer test covers
    // how bytes land in this record.
    add({"GetVideoParam", 288, sample_chnvideo().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_chnvideo().record;
             kcs_video_param p{};
             return KVP2pCmdGetVideoParam(c, &r, &p);
         }});
    add({"SetVideoParam", 289, sample_video_param().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_video_param().record;
             return KVP2pCmdSetVideoParam(c, &r);
         }});
    add({"GetVideoColor", 290, sample_chnvideo().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_chnvideo().record;
             kcs_video_color color{};
             return KVP2pCmdGetVideoColor(c, &r, &color);
         }});
    add({"SetVideoColor", 291, sample_video_color().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_video_color().record;
             return KVP2pCmdSetVideoColor(c, &r);
         }});
    add({"GetTimeMap", 305, sample_date().golden, 8000, [](P2pConnection* c) {
             kcs_videotimemap map{};
             return KVP2pCmdGetTimeMap(c, sample_date().record, &map);
         }});
    add({"SetXRate", 308, le32(2), 8000, [](P2pConnection* c) { return KVP2pCmdSetXRate(c, 2); }});
    add({"PauseOrContinue", 309, le32(1), 8000,
         [](P2pConnection* c) { return KVP2pCmdPauseOrContinue(c, 1); }});
    add({"TerminatePlayback", 310, {}, 8000, [](P2pConnection* c) {
             return KVP2pCmdTerminatePlayback(c);
         }});
    {
        // Eight request bytes with 100 at offset 4. The caller gives nothing but a path, so the
        // 100 has to come from the call itself.
        CommandCase snap{"Snapshot",
                         311,
                         layout(8, {{4, le32(100)}}),
                         8000,
                         [](P2pConnection* c) {
                             // The path is worked out when the case runs, not when the table is
                             // built. The result is saved before the file is removed, and removal
                             // happens whatever the result was, so no picture is left behind for a
                             // later run.
                             const std::string path = ::testing::TempDir() + "golden_snap.jpg";
                             const int r = KVP2pCmdSnapshot(c, path.c_str());
                             std::remove(path.c_str());
                             return r;
                         },
                         {0xFF, 0xD8, 0xFF, 0xD9}};
        snap.snapshot = true;
        add(snap);
    }
    add({"ListWifiAp",
         321,
         {},
         16000,
         [](P2pConnection* c) {
             // length goes in as the capacity of 64, well above the 10 answer bytes, so nothing is
             // cut here; the tight capacity has its own test among the answer tests.
             uint8_t buffer[64];
             unsigned int length = sizeof buffer;
             return KVP2pCmdListWifiAp(c, reinterpret_cast<CmdListWifiApResp*>(buffer), &length);
         },
         pattern(10)});
    add({"GetWifi", 322, {}, 8000, [](P2pConnection* c) {
             _tagWifiSetting w{};
             return KVP2pCmdGetWifi(c, &w);
         }});
    add({"SetWifi", 323, sample_wifi().golden, 32000, [](P2pConnection* c) {
             const auto r = sample_wifi().record;
             return KVP2pCmdSetWifi(c, &r);
         }});
    add({"GetRotation", 324, le32(3), 8000,
         [](P2pConnection* c) {
             int v = 0;
             return KVP2pCmdGetRotation(c, 3, &v);
         },
         le32(180)});
    // First argument at offset 0 and second at offset 4: 0 and 180 give 00 00 00 00 B4 00 00 00.
    add({"SetRotation", 325, layout(8, {{0, le32(0)}, {4, le32(180)}}), 8000,
         [](P2pConnection* c) { return KVP2pCmdSetRotation(c, 0, 180); }});
    // The text is sent with its terminating zero, so five characters make six bytes. GetDefault
    // below sends its four characters without one.
    add({"ChangePassword", 326, {'n', 'e', 'w', 'p', 'w', 0}, 8000, [](P2pConnection* c) {
             return KVP2pCmdChangePassword(c, "newpw");
         }});
    add({"GetBaseInfo", 327, {}, 8000, [](P2pConnection* c) {
             CmdGetBaseInfo info{};
             return KVP2pCmdGetBaseInfo(c, &info);
         }});
    add({"SetKvInfo", 328, pattern(144), 8000, [](P2pConnection* c) {
             CmdKVInfo info{};
             // The record is filled through its raw bytes, and pattern() gives the same 144 bytes
             // here as for the expected payload. The copy length must equal the pattern's and must
             // not exceed the field.
             std::memcpy(info.bytes, pattern(144).data(), 144);
             return KVP2pCmdSetKvInfo(c, &info);
         }});
    add({"GetDefault", 329, chars("1001"), 8000,
         [](P2pConnection* c) {
             char answer[4] = {};
             return KVP2pCmdGetDefault(c, "1001", answer);
         },
         chars("1\0\0\0")});
    add({"SearchRecord", 336, pattern(20), 8000,
         [](P2pConnection* c) {
             GetSearchRecordReq req{};
             std::memcpy(req.bytes, pattern(20).data(), 20);
             // list_call() takes only functions without a request argument, so the calls that need
             // one repeat its steps: null first, keep the result, free, return.
             CmdListSearchReocrd* list = nullptr;
             const int r = KVP2pCmdSearchRecord(c, &req, &list, nullptr);
             std::free(list);
             return r;
         },
         pattern(40)});
    add({"GetTimeMap_NEW", 337, sample_date().golden, 8000, [](P2pConnection* c) {
             kcs_videotimemap1 map{};
             return KVP2pCmdGetTimeMap_NEW(c, sample_date().record, &map);
         }});
    add({"GetBaseInfoNew", 338, {}, 8000, [](P2pConnection* c) {
             CmdGetBaseInfo_NEW info{};
             return KVP2pCmdGetBaseInfoNew(c, &info);
         }});
    // Codes 289 and 339 take the same record and must send the same bytes; only the code differs.
    add({"SetVideoParamNew", 339, sample_video_param().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_video_param().record;
             return KVP2pCmdSetVideoParamNew(c, &r);
         }});
    add({"GetVideoParamNew",
         340,
         {},
         8000,
         [](P2pConnection* c) { return list_call(KVP2pCmdGetVideoParamNew, c); },
         empty_list()});
    add({"LocateAndPlay_NEW", 341, pattern(12), 8000, [](P2pConnection* c) {
             CmdListDateTime_NEW at{};
             std::memcpy(at.bytes, pattern(12).data(), 12);
             return KVP2pCmdLocateAndPlay_NEW(c, &at);
         }});
    add({"PlaybackSelect", 342, le32(7), 8000,
         [](P2pConnection* c) { return KVP2pCmdPlaybackSelect(c, 7); }});
    add({"GetMailInfo", 512, {}, 8000, [](P2pConnection* c) {
             KVMailInfo m{};
             return KVP2pCmdGetMailInfo(c, &m);
         }});
    add({"SetMailInfo", 513, sample_mail().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_mail().record;
             return KVP2pCmdSetMailInfo(c, &r);
         }});
    add({"GetOSDInfo", 514, {}, 8000, [](P2pConnection* c) {
             KVOSDInfo o{};
             return KVP2pCmdGetOSDInfo(c, &o);
         }});
    add({"SetOSDInfo", 515, sample_osd().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_osd().record;
             return KVP2pCmdSetOSDInfo(c, &r);
         }});
    add({"GetNetInfo", 516, {}, 8000, [](P2pConnection* c) {
             KVNetInfo n{};
             return KVP2pCmdGetNetInfo(c, &n);
         }});
    add({"SetNetInfo", 517, sample_net_info().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_net_info().record;
             return KVP2pCmdSetNetInfo(c, &r);
         }});
    add({"SetInitInfo", 518, sample_init().golden, 24000, [](P2pConnection* c) {
             const auto r = sample_init().record;
             return KVP2pCmdSetInitInfo(c, &r);
         }});
    add({"GetTimeInfo", 519, {}, 8000, [](P2pConnection* c) {
             KVTimeInfo t{};
             return KVP2pCmdGetTimeInfo(c, &t);
         }});
    add({"SetTimeInfo", 520, sample_time().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_time().record;
             return KVP2pCmdSetTimeInfo(c, &r);
         }});
    add({"GetLogInfo", 521, sample_log_condition().golden, 8000,
         [](P2pConnection* c) {
             auto condition = sample_log_condition().record;
             KVGetLogInfList* list = nullptr;
             const int r = KVP2pCmdGetLogInfo(c, &condition, &list, nullptr);
             std::free(list);
             return r;
         },
         empty_list()});
    // The answer is one golden record instead of empty_list(), so this list call has real content
    // to turn into a block. The set call below sends a different sample, number 1 instead of 0.
    add({"GetMotionInfo",
         523,
         {},
         8000,
         [](P2pConnection* c) { return list_call(KVP2pCmdGetMotionInfo, c); },
         sample_motion(0).golden});
    add({"SetMotionInfo", 524, sample_motion(1).golden, 8000, [](P2pConnection* c) {
             const auto r = sample_motion(1).record;
             return KVP2pCmdSetMotionInfo(c, &r);
         }});
    add({"GetI2OInfo",
         528,
         {},
         8000,
         [](P2pConnection* c) { return list_call(KVP2pCmdGetI2OInfo, c); },
         sample_i2o(0).golden});
    add({"SetI2OInfo", 529, sample_i2o(1).golden, 8000, [](P2pConnection* c) {
             const auto r = sample_i2o(1).record;
             return KVP2pCmdSetI2OInfo(c, &r);
         }});
    add({"GetCoverDetectionInfo", 530, {}, 8000, [](P2pConnection* c) {
             CoverDetection d{};
             return KVP2pCmdGetCoverDetectionInfo(c, &d);
         }});
    add({"SetCoverDetectionInfo", 531, sample_cover().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_cover().record;
             return KVP2pCmdSetCoverDetectionInfo(c, &r);
         }});
    add({"GetTimingCaptureInfo", 532, {}, 8000, [](P2pConnection* c) {
             TimingCaptureDetection d{};
             return KVP2pCmdGetTimingCaptureInfo(c, &d);
         }});
    add({"SetTimingCaptureInfo", 533, sample_timing_capture().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_timing_capture().record;
             return KVP2pCmdSetTimingCaptureInfo(c, &r);
         }});
    add({"GetTimingRecordInfo", 534, {}, 8000, [](P2pConnection* c) {
             TimingRecordDetection d{};
             return KVP2pCmdGetTimingRecordInfo(c, &d);
         }});
    add({"SetTimingRecordInfo", 535, sample_timing_record().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_timing_record().record;
             return KVP2pCmdSetTimingRecordInfo(c, &r);
         }});
    add({"GetSoundDetectionInfo",
         536,
         {},
         8000,
         [](P2pConnection* c) { return list_call(KVP2pCmdGetSoundDetectionInfo, c); },
         sample_sound(0).golden});
    add({"SetSoundDetectionInfo", 537, sample_sound(1).golden, 8000, [](P2pConnection* c) {
             const auto r = sample_sound(1).record;
             return KVP2pCmdSetSoundDetectionInfo(c, &r);
         }});
    add({"GetDevState", 544, {}, 8000, [](P2pConnection* c) {
             KVDeviceState s{};
             return KVP2pCmdGetDevState(c, &s);
         }});
    add({"SetAPWifi", 545, pattern(152), 8000, [](P2pConnection* c) {
             AP_Wifi w{};
             std::memcpy(w.bytes, pattern(152).data(), 152);
             return KVP2pCmdSetAPWifi(c, &w);
         }});
    add({"GetSences", 560, le32(0), 8000,
         [](P2pConnection* c) {
             int v = 0;
             return KVP2pCmdGetSences(c, &v);
         },
         le32(2)});
    add({"SetSences", 561, le32(3), 8000, [](P2pConnection* c) {
             int v = 3;
             return KVP2pCmdSetSences(c, &v);
         }});
    add({"GetCloudAlarmInfo", 562, {}, 8000, [](P2pConnection* c) {
             CloudAlarm a{};
             return KVP2pCmdGetCloudAlarmInfo(c, &a);
         }});
    add({"SetCloudAlarmInfo", 563, sample_cloud_alarm().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_cloud_alarm().record;
             return KVP2pCmdSetCloudAlarmInfo(c, &r);
         }});
    // The answer here is twelve bytes with no field set rather than the four-byte empty_list().
    add({"GetRecordlListByTime", 769, sample_search().golden, 8000,
         [](P2pConnection* c) {
             const auto req = sample_search().record;
             CmdGetListSearchReocrdResp* list = nullptr;
             const int r = KVP2pGetRecordlListByTime(c, &req, &list, nullptr);
             std::free(list);
             return r;
         },
         layout(12, {})});
    // This entry and PlayBackVideo below share code 770 but are built from different samples, so a
    // lookup by code alone is ambiguous; the name tells them apart.
    add({"LocateAndPlay", 770, sample_datetime().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_datetime().record;
             return KVP2pCmdLocateAndPlay(c, &r);
         }});
    add({"PlayBackVideo", 770, sample_playback().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_playback().record;
             return KVP2pPlayBackVideo(c, &r);
         }});
    // A plain 4 initialises this type, which a C++ enum would not allow, so the compiler does not
    // hold callers to a fixed set of rates.
    add({"SetPlayRate", 772, le32(4), 8000, [](P2pConnection* c) {
             EnumRateTimes rate = 4;
             return KVP2pSetPlayRate(c, &rate);
         }});
    add({"PauseOrRePlayVideo", 773, le32(0), 8000, [](P2pConnection* c) {
             EnumVideoType type = 0;
             return KVP2pPauseOrRePlayVideo(c, &type);
         }});
    // Sends the same record as PlayBackVideo; the code 774 alone tells the two requests apart.
    add({"TerminatePlayBack", 774, sample_playback().golden, 8000, [](P2pConnection* c) {
             const auto r = sample_playback().record;
             return KVP2pTerminatePlayBack(c, &r);
         }});
    add({"SetRecordInf", 775, sample_record_plans().golden, 8000, [](P2pConnection* c) {
             auto r = sample_record_plans().record;
             return KVP2pSetRecordInf(c, &r);
         }});
    add({"GetRecordInf", 776, le32(1), 8000,
         [](P2pConnection* c) {
             CmdGetRecordPlanListResp* list = nullptr;
             const int r = KVP2pGetRecordInf(c, 1, &list, nullptr);
             std::free(list);
             return r;
         },
         empty_list()});
    add({"SetSDKFormat", 777, {}, 24000, [](P2pConnection* c) { return KVP2pSetSDKFormat(c); }});
    // The argument 1234 must be the same in both calls of sample_playback(), or the expected bytes
    // and the record would describe different requests.
    add({"PlayBackSelectTime", 780, sample_playback(1234).golden, 8000, [](P2pConnection* c) {
             const auto r = sample_playback(1234).record;
             return KVP2pPlayBackSelectTime(c, &r);
         }});
    return cases;
}

}  // namespace

const std::vector<CommandCase>& command_cases() {
    // A function-local static is built on the first call, once even with several threads, so
    // callers in other files do not depend on the order in which globals are initialised. The
    // returned reference stays valid until static objects are destroyed at program exit.
    static const std::vector<CommandCase> cases = make_cases();
    return cases;
}

}  // namespace halvex_test
