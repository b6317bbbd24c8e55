// The wire fields of every command record, in wire order (see
// record_codec.h). Sizes are checked at compile time at the end.
//
// The three detection records list only their fixed part here: the time
// plans behind it are counted by its last word (detection_records.h).
#pragma once

#include "common/p2precords/record_codec.h"

namespace p2precords {

// Spells out, for each command record, which members cross the wire and in what order. Each visit
// hands the members one by one to the visitor it is given, so wire_size, encode, decode and
// overlay all follow the same list and cannot disagree. Arrays and nested records are unfolded by
// the visitor's base class, which looks up the nested record's own list. Moving a line here
// therefore changes what is sent and how answers are read. The checks at the end compare total
// sizes only, so swapping two members of equal width still compiles.
template <>
struct Fields<kcs_date> {
    template <class V>
    static constexpr void visit(V& v, kcs_date& r) {
        // The date list decoder divides by this record's size, so an extra field would change how
        // many dates it finds. An answer of 18 bytes has 14 left after its count word, which gives
        // 14 / 4 = 3 dates and ignores the last 2 bytes.
        v(r.year);
        v(r.mon);
        v(r.mday);
    }
};

template <>
struct Fields<kcs_datetime> {
    template <class V>
    static constexpr void visit(V& v, kcs_datetime& r) {
        v(r.year);
        v(r.mon);
        v(r.mday);
        v(r.hour);
        v(r.min);
        v(r.sec);
        // Carried although it is no part of the time: without it the record would fall short of
        // its 8 bytes, and whatever follows it on the wire would be read from the wrong place.
        v(r.dummy);
    }
};

template <>
struct Fields<kcs_chnvideo> {
    template <class V>
    static constexpr void visit(V& v, kcs_chnvideo& r) {
        v(r.channel);
        v(r.stream);
    }
};

template <>
struct Fields<CmdStartVideoReq> {
    template <class V>
    static constexpr void visit(V& v, CmdStartVideoReq& r) {
        v(r.video_channel);
        v(r.stream_kind);
        v(r.stream_selector);
        v(r.stream_extra);
        // A reserved member is read and written like the others, so encode sends whatever the
        // caller left in it. Start from a zeroed record if zeros are wanted there.
        v(r.reserved);
    }
};

template <>
struct Fields<CmdStartAudioReq> {
    template <class V>
    static constexpr void visit(V& v, CmdStartAudioReq& r) {
        v(r.enable);
    }
};

template <>
struct Fields<CmdPtzCtrlReq> {
    template <class V>
    static constexpr void visit(V& v, CmdPtzCtrlReq& r) {
        v(r.reserved0);
        v(r.code);
        v(r.value);
        v(r.reserved1);
    }
};

template <>
struct Fields<CmdSetPowerFreqReq> {
    template <class V>
    static constexpr void visit(V& v, CmdSetPowerFreqReq& r) {
        v(r.channel);
        v(r.flag);
    }
};

template <>
struct Fields<CmdSetVideoColorReq> {
    template <class V>
    static constexpr void visit(V& v, CmdSetVideoColorReq& r) {
        v(r.channel);
        v(r.stream);
        v(r.brightness);
        v(r.contrast);
        v(r.saturation);
        v(r.hue);
    }
};

template <>
struct Fields<kcs_video_color> {
    template <class V>
    static constexpr void visit(V& v, kcs_video_color& r) {
        v(r.color);
    }
};

template <>
struct Fields<kcs_video_param> {
    template <class V>
    static constexpr void visit(V& v, kcs_video_param& r) {
        v(r.bytes);
    }
};

template <>
struct Fields<kcs_video_param_new> {
    template <class V>
    static constexpr void visit(V& v, kcs_video_param_new& r) {
        v(r.small);
        v(r.wide);
        v(r.rest);
    }
};

template <>
struct Fields<CmdGetBaseInfo> {
    template <class V>
    static constexpr void visit(V& v, CmdGetBaseInfo& r) {
        v(r.text0);
        v(r.text1);
        v(r.text2);
        v(r.text3);
        v(r.text4);
        v(r.text5);
        v(r.text6);
        v(r.value);
    }
};

template <>
struct Fields<CmdKVInfo> {
    template <class V>
    static constexpr void visit(V& v, CmdKVInfo& r) {
        // One member covers all 144 bytes, so this list gives no names, bounds or order to what
        // lies inside; code that uses the block has to apply its own.
        v(r.bytes);
    }
};

template <>
struct Fields<KVDeviceState> {
    template <class V>
    static constexpr void visit(V& v, KVDeviceState& r) {
        v(r.state);
    }
};

template <>
struct Fields<KVNetInfo> {
    template <class V>
    static constexpr void visit(V& v, KVNetInfo& r) {
        v(r.IpType);
        v(r.DnsType);
        v(r.cIp);
        v(r.cNetMask);
        v(r.cGateway);
        v(r.cMDns);
        v(r.cSDns);
        v(r.chttpPort);
    }
};

template <>
struct Fields<KVMailInfo> {
    template <class V>
    static constexpr void visit(V& v, KVMailInfo& r) {
        v(r.RvrAdr);
        v(r.SvrAdr);
        v(r.Uname);
        v(r.Upwd);
        v(r.SendAdr);
        v(r.port);
        v(r.Authenticate);
        v(r.EncryptionType);
        v(r.reserved);
    }
};

template <>
struct Fields<KVOSDInfo> {
    template <class V>
    static constexpr void visit(V& v, KVOSDInfo& r) {
        v(r.NeedDate);
        v(r.NeedDevName);
        v(r.DataPos);
        v(r.DevNamePos);
        v(r.OtherInfo);
        v(r.OtherPos);
    }
};

template <>
struct Fields<KVInitSet> {
    template <class V>
    static constexpr void visit(V& v, KVInitSet& r) {
        v(r.value);
    }
};

template <>
struct Fields<KVTimeInfo> {
    template <class V>
    static constexpr void visit(V& v, KVTimeInfo& r) {
        v(r.nowTime);
        v(r.timeMode);
        v(r.timeArea);
        v(r.SetTime);
        v(r.server);
        v(r.Interval);
        v(r.gmtInf);
    }
};

template <>
struct Fields<_tagWifiSetting> {
    template <class V>
    static constexpr void visit(V& v, _tagWifiSetting& r) {
        v(r.ssid);
        v(r.key);
        v(r.security);
    }
};

template <>
struct Fields<AP_Wifi> {
    template <class V>
    static constexpr void visit(V& v, AP_Wifi& r) {
        v(r.bytes);
    }
};

template <>
struct Fields<KVSearchLOGInf> {
    template <class V>
    static constexpr void visit(V& v, KVSearchLOGInf& r) {
        v(r.from);
        v(r.to);
        v(r.reserved);
        v(r.kind);
    }
};

template <>
struct Fields<KVLogInf> {
    template <class V>
    static constexpr void visit(V& v, KVLogInf& r) {
        v(r.time);
        v(r.type);
        v(r.chn);
        v(r.description);
    }
};

template <>
struct Fields<KVDetectionTime> {
    template <class V>
    static constexpr void visit(V& v, KVDetectionTime& r) {
        v(r.fromhour);
        v(r.frommin);
        v(r.tohour);
        v(r.tomin);
    }
};

template <>
struct Fields<KVTimePlan> {
    template <class V>
    static constexpr void visit(V& v, KVTimePlan& r) {
        v(r.weekInf);
        v(r.num);
        // The array is walked in full whatever num says, so every plan takes the same
        // KVP2P_TIME_PLAN_BYTES and the next one starts at a known place. The visit does not
        // compare num with the array's size either, so a loop over the entries needs its own
        // bound.
        v(r.entries);
    }
};

template <>
struct Fields<KVAlarmArea> {
    template <class V>
    static constexpr void visit(V& v, KVAlarmArea& r) {
        v(r.sen);
        v(r.startx);
        v(r.starty);
        v(r.Height);
        v(r.Width);
    }
};

template <>
struct Fields<KVMotionDetection> {
    template <class V>
    static constexpr void visit(V& v, KVMotionDetection& r) {
        v(r.OpenIt);
        v(r.chn);
        v(r.emailNotification);
        v(r.triggerOutput);
        v(r.areaResolutionType);
        v(r.areanum);
        // As with the time plans, areanum does not shorten this array. The unused areas still take
        // their bytes, which keeps timenum at a fixed offset.
        v(r.areas);
        // Must stay last: the time plans start right behind it. A field listed after it would be
        // read from the first plan's bytes.
        v(r.timenum);
    }
};

template <>
struct Fields<KVSoundDetection> {
    template <class V>
    static constexpr void visit(V& v, KVSoundDetection& r) {
        v(r.OpenIt);
        v(r.chn);
        v(r.emailNotification);
        v(r.triggerOutput);
        v(r.sen);
        v(r.reserved);
        // The plan count closes the fixed part here too, under another name than in the motion
        // record. encode on this record yields the fixed part alone, without plans.
        v(r.num);
    }
};

template <>
struct Fields<KVI2ODetection> {
    template <class V>
    static constexpr void visit(V& v, KVI2ODetection& r) {
        v(r.OpenInputDetection);
        v(r.Inputchn);
        v(r.InputElectricityLevel);
        v(r.OpenOutputDetection);
        v(r.OutPutType);
        v(r.OutPutTime);
        v(r.LinkageEmailNotification);
        v(r.LinkageNeedPic);
        v(r.LinkagetriggerOutput);
        v(r.LinkagePTZchn);
        v(r.LinkagePTZPreset);
        v(r.LinkagePTZPos);
        // Same rule as for the other two detection records: the count ends the fixed part, and new
        // members have to go before it and be reflected in KVP2P_I2O_FIXED_BYTES.
        v(r.num);
    }
};

template <>
struct Fields<CoverDetection> {
    template <class V>
    static constexpr void visit(V& v, CoverDetection& r) {
        v(r.OpenCoverDetection);
        v(r.chn);
        v(r.sen);
    }
};

template <>
struct Fields<TimingCaptureDetection> {
    template <class V>
    static constexpr void visit(V& v, TimingCaptureDetection& r) {
        v(r.OpenTimingCapture);
        v(r.chn);
        v(r.Interval);
        v(r.emailNotification);
        v(r.reserved);
    }
};

template <>
struct Fields<TimingRecordDetection> {
    template <class V>
    static constexpr void visit(V& v, TimingRecordDetection& r) {
        v(r.OpenTimingRecord);
        v(r.chn);
        v(r.PackingTime);
        v(r.reserved);
    }
};

template <>
struct Fields<CloudAlarm> {
    template <class V>
    static constexpr void visit(V& v, CloudAlarm& r) {
        // Eight members make up 8 bytes, so each is a single byte and byte order plays no part. If
        // overlay gets a 4-byte answer for this record, the members up to SoundDetectionLevel are
        // replaced, and those from IsOpenI2ODetection on keep the caller's values.
        v(r.IsOpenMotionDetection);
        v(r.MontionDetectionLevel);
        v(r.IsOpenSoundDetection);
        v(r.SoundDetectionLevel);
        v(r.IsOpenI2ODetection);
        v(r.I2ODetectionLevel);
        v(r.IsOpenOther);
        v(r.OtherDetectionLevel);
    }
};

template <>
struct Fields<kcs_videotimemap> {
    template <class V>
    static constexpr void visit(V& v, kcs_videotimemap& r) {
        v(r.bytes);
    }
};

template <>
struct Fields<kcs_videotimemap1> {
    template <class V>
    static constexpr void visit(V& v, kcs_videotimemap1& r) {
        v(r.bytes);
    }
};

template <>
struct Fields<CmdListDateTime_NEW> {
    template <class V>
    static constexpr void visit(V& v, CmdListDateTime_NEW& r) {
        v(r.bytes);
    }
};

template <>
struct Fields<GetSearchRecordReq> {
    template <class V>
    static constexpr void visit(V& v, GetSearchRecordReq& r) {
        v(r.bytes);
    }
};

template <>
struct Fields<CmdPlayBackReq> {
    template <class V>
    static constexpr void visit(V& v, CmdPlayBackReq& r) {
        v(r.device_word);
        // The date and time members are listed one by one rather than through
        // Fields<kcs_datetime>, so a change to that list does not reach this request.
        v(r.year);
        v(r.mon);
        v(r.mday);
        v(r.hour);
        v(r.min);
        v(r.sec);
        v(r.spare);
        v(r.duration);
    }
};

template <>
struct Fields<CmdSearchRecordReq> {
    template <class V>
    static constexpr void visit(V& v, CmdSearchRecordReq& r) {
        v(r.record_count);
        v(r.page);
        v(r.new_search);
        v(r.channel);
        v(r.record_type);
        v(r.begin);
        v(r.end);
    }
};

template <>
struct Fields<RecordPlanEntry> {
    template <class V>
    static constexpr void visit(V& v, RecordPlanEntry& r) {
        v(r.channel);
        v(r.state);
        v(r.begin_hour);
        v(r.begin_min);
        v(r.begin_sec);
        // Padding is listed as a field because the visitors skip nothing by themselves. Leaving it
        // out would put end_hour on the wrong byte.
        v(r.pad0);
        v(r.end_hour);
        v(r.end_min);
        v(r.end_sec);
        v(r.pad1);
        v(r.day_count);
        // All week day slots are walked whatever day_count holds, which keeps each entry at 48
        // bytes.
        v(r.week_days);
    }
};

template <>
struct Fields<CmdSetRecordPlanListResp> {
    template <class V>
    static constexpr void visit(V& v, CmdSetRecordPlanListResp& r) {
        v(r.count);
        // encode writes every plan slot, also those beyond count, with whatever they contain.
        // Clear the unused ones before sending.
        v(r.plans);
    }
};

// The sizes the device defines.
static_assert(wire_size<kcs_date>() == 4);
// Each check runs the Sizer over a value-initialised record at compile time. It catches a member
// that was forgotten, listed twice or given another width, and a member type the Sizer has no
// overload for, such as bool, does not compile at all.
static_assert(wire_size<kcs_datetime>() == 8);
static_assert(wire_size<kcs_chnvideo>() == 8);
static_assert(wire_size<kcs_video_param>() == 10);
static_assert(wire_size<kcs_video_color>() == 4);
static_assert(wire_size<kcs_video_param_new>() == 20);
static_assert(wire_size<kcs_videotimemap>() == 200);
static_assert(wire_size<kcs_videotimemap1>() == 20);
// wire_size needs a Fields specialisation, and none above carries this name, so it has to be an
// alias of a record that is listed. The same goes for CmdGetBaseInfo_NEW below. Turning either
// into a type of its own requires a field list for it.
static_assert(wire_size<CmdSetVideoParameterReq>() == 20);
static_assert(wire_size<CmdSetVideoColorReq>() == 12);
static_assert(wire_size<CmdStartVideoReq>() == 16);
static_assert(wire_size<CmdStartAudioReq>() == 4);
static_assert(wire_size<CmdPtzCtrlReq>() == 16);
static_assert(wire_size<CmdSetPowerFreqReq>() == 8);
static_assert(wire_size<_tagWifiSetting>() == 68);
static_assert(wire_size<CmdGetBaseInfo>() == 168);
static_assert(wire_size<CmdGetBaseInfo_NEW>() == 168);
static_assert(wire_size<CmdListDateTime_NEW>() == 12);
static_assert(wire_size<GetSearchRecordReq>() == 20);
static_assert(wire_size<CmdKVInfo>() == 144);
static_assert(wire_size<KVMailInfo>() == 300);
static_assert(wire_size<KVOSDInfo>() == 64);
// Not a multiple of four: a struct holding a 32-bit member would be padded to 88 bytes in memory.
// The size counts only the listed fields, so sizeof must not stand in for it.
static_assert(wire_size<KVNetInfo>() == 86);
static_assert(wire_size<KVInitSet>() == 4);
static_assert(wire_size<KVTimeInfo>() == 124);
static_assert(wire_size<KVSearchLOGInf>() == 24);
static_assert(wire_size<KVLogInf>() == 136);
static_assert(wire_size<CoverDetection>() == 8);
static_assert(wire_size<TimingCaptureDetection>() == 52);
static_assert(wire_size<TimingRecordDetection>() == 56);
static_assert(wire_size<KVDeviceState>() == 4);
static_assert(wire_size<AP_Wifi>() == 152);
static_assert(wire_size<CloudAlarm>() == 8);
static_assert(wire_size<CmdSearchRecordReq>() == 32);
static_assert(wire_size<CmdPlayBackReq>() == 20);
static_assert(wire_size<RecordPlanEntry>() == 48);
// The size fixes the number of plans: 4 bytes of count plus 5 entries of 48 bytes make 244.
static_assert(wire_size<CmdSetRecordPlanListResp>() == 244);
// These sizes are compared with named constants instead of plain numbers, so a change to a plan or
// to a fixed part has to be made in the field list and in the constant together. For the detection
// records the constant leaves out the plans that follow.
static_assert(wire_size<KVTimePlan>() == KVP2P_TIME_PLAN_BYTES);
static_assert(wire_size<KVAlarmArea>() == 8);
static_assert(wire_size<KVMotionDetection>() == KVP2P_MOTION_FIXED_BYTES);
static_assert(wire_size<KVSoundDetection>() == KVP2P_SOUND_FIXED_BYTES);
static_assert(wire_size<KVI2ODetection>() == KVP2P_I2O_FIXED_BYTES);

}  // namespace p2precords
