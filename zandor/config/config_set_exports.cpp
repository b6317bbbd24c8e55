// The exported sets of the configuration command set.
#include "zandor/config/config_api.h"
#include "zandor/config/config_bodies.h"
#include "zandor/config/config_run.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

using namespace zandor;

namespace {

// Names the device count that run_set compares `index` with; kNone skips the comparison and
// ignores `index`.
enum class Index { kNone, kChannel, kAlarmInput, kAlarmOutput };

// Checks, builds and sends one set: `build` is called only when every check
// passed and returns 0 with the request, or the code to return.
template <typename Build>
int32_t run_set(CtpConnection* handle, const void* record, std::initializer_list<Check> checks,
                Index index_kind, int32_t index, Build&& build) {
    // The shared pointer keeps the connection object alive until the request has been sent, even
    // if the handle is released meanwhile.
    auto conn = ConfigConnection(handle);
    // The handle is judged before the record, so an unknown handle with a null record gives
    // kCtpOtherError.
    if (!conn) return kCtpOtherError;
    // The build callbacks dereference the record without a test of their own, so null has to stop
    // here.
    if (!record) return kCtpInvalidParameter;
    if (int32_t r = RunChecks(*conn, checks)) return r;
    int32_t r = kCtpOk;
    // The counts come from the device info, which is consulted only after the checks, kConnected
    // among them, have passed.
    switch (index_kind) {
        case Index::kNone:
            break;
        case Index::kChannel:
            r = CheckChannel(*conn, index);
            break;
        case Index::kAlarmInput:
            r = CheckAlarmInput(*conn, index);
            break;
        case Index::kAlarmOutput:
            r = CheckAlarmOutput(*conn, index);
            break;
    }
    if (r != kCtpOk) return r;
    ConfigRequest request;
    // A refusal by the builder returns before anything is sent.
    if (int32_t b = build(*conn, &request)) return b;
    // No reply string is passed, so the caller gets only the result code.
    return RunRequest(*conn, request);
}

// The array behind an initializer_list lives as long as the list it initialises, so at namespace
// scope it stays valid for every call.
constexpr std::initializer_list<Check> kSC = {Check::kConnected, Check::kConfigRights};

}  // namespace

extern "C" {

// With kNone the channel reaches the builder as the caller gave it, and `*info` is read only
// inside the callback, after the null test.
ZANDOR_API int32_t CTPSetVChnInfo(CtpConnection* conn, int32_t channel, const CtpVChnInfo* info) {
    return run_set(conn, info, kSC, Index::kNone, 0, [&](CCtpConn&, ConfigRequest* out) {
        return BuildSetVChnInfo(channel, *info, out);
    });
}

ZANDOR_API int32_t CTPSetVChnInfo2(CtpConnection* conn, int32_t channel, const CtpVChnInfo2* info) {
    return run_set(conn, info, kSC, Index::kNone, 0, [&](CCtpConn&, ConfigRequest* out) {
        return BuildSetVChnInfo2(channel, *info, out);
    });
}

// The channel must lie below the device's video channel count: with 4 channels, 3 passes while 4
// and -1 give kCtpInvalidParameter.
ZANDOR_API int32_t CTPSetVEncParam(CtpConnection* conn, int32_t channel,
                                   const CtpVEncParam* param) {
    return run_set(conn, param, kSC, Index::kChannel, channel, [&](CCtpConn&, ConfigRequest* out) {
        return BuildSetVEncParam(channel, *param, out);
    });
}

ZANDOR_API int32_t CTPSetVEncParam2(CtpConnection* conn, int32_t channel,
                                    const CtpVEncParam2* param) {
    return run_set(conn, param, kSC, Index::kChannel, channel, [&](CCtpConn&, ConfigRequest* out) {
        return BuildSetVEncParam2(channel, *param, out);
    });
}

ZANDOR_API int32_t CTPSetVideoColor(CtpConnection* conn, int32_t channel,
                                    const CtpVideoColor* color) {
    // Capturing by reference is fine because run_set calls the callback before it returns and does
    // not store it.
    return run_set(conn, color, kSC, Index::kChannel, channel, [&](CCtpConn&, ConfigRequest* out) {
        return BuildSetVideoColor(channel, *color, out);
    });
}

ZANDOR_API int32_t CTPSetChnOsd(CtpConnection* conn, int32_t channel, const CtpChnOsd* osd) {
    return run_set(conn, osd, kSC, Index::kChannel, channel, [&](CCtpConn&, ConfigRequest* out) {
        return BuildSetChnOsd(channel, *osd, out);
    });
}

ZANDOR_API int32_t CTPSetVideoMask(CtpConnection* conn, int32_t channel, const CtpVideoMask* mask) {
    return run_set(conn, mask, kSC, Index::kChannel, channel, [&](CCtpConn&, ConfigRequest* out) {
        return BuildSetVideoMask(channel, *mask, out);
    });
}

// The index is measured against the alarm inputs, not the video channels, so the two ranges may
// differ on one device.
ZANDOR_API int32_t CTPSetAlarmInChnInfo(CtpConnection* conn, int32_t index,
                                        const CtpAlarmInInfo* info) {
    return run_set(conn, info, kSC, Index::kAlarmInput, index, [&](CCtpConn&, ConfigRequest* out) {
        return BuildSetAlarmIn(index, *info, out);
    });
}

ZANDOR_API int32_t CTPSetAlarmOutChnInfo(CtpConnection* conn, int32_t index,
                                         const CtpAlarmOutInfo* info) {
    // Outputs have their own count: with 4 inputs and 1 output, index 3 is accepted for an input
    // but only 0 for an output.
    return run_set(conn, info, kSC, Index::kAlarmOutput, index, [&](CCtpConn&, ConfigRequest* out) {
        return BuildSetAlarmOut(index, *info, out);
    });
}

// The channel is handed to the builder without a comparison with the channel count, as in
// CTPSetVChnInfo.
ZANDOR_API int32_t CTPSetChnMD(CtpConnection* conn, int32_t channel, const CtpMotionDetect* md) {
    return run_set(conn, md, kSC, Index::kNone, 0,
                   [&](CCtpConn&, ConfigRequest* out) { return BuildSetChnMD(channel, *md, out); });
}

ZANDOR_API int32_t CTPSetPtzSetting(CtpConnection* conn, int32_t channel,
                                    const CtpPtzSetting* ptz) {
    return run_set(conn, ptz, kSC, Index::kNone, 0, [&](CCtpConn&, ConfigRequest* out) {
        return BuildSetPtzSetting(channel, *ptz, out);
    });
}

// The setting belongs to the whole device, so there is no index to check.
ZANDOR_API int32_t CTPSetNICInfo(CtpConnection* conn, const CtpNicInfo* nic) {
    return run_set(conn, nic, kSC, Index::kNone, 0,
                   [&](CCtpConn&, ConfigRequest* out) { return BuildSetNicInfo(*nic, out); });
}

ZANDOR_API int32_t CTPSetWirelessNICInfo(CtpConnection* conn, const CtpWirelessNicInfo* wnic) {
    // kWireless comes last, so a missing connection or missing rights is reported before missing
    // hardware. The braced list is a temporary that lives until the call ends.
    return run_set(conn, wnic, {Check::kConnected, Check::kConfigRights, Check::kWireless},
                   Index::kNone, 0, [&](CCtpConn& c, ConfigRequest* out) {
                       // The form of the request depends on the device, so this callback uses the
                       // connection that run_set passes in.
                       return BuildSetWirelessNic(*wnic, WirelessUsesNewForm(c.device_info()), out);
                   });
}

ZANDOR_API int32_t CTPSetPPPoEParam(CtpConnection* conn, const CtpPppoe* pppoe) {
    return run_set(conn, pppoe, kSC, Index::kNone, 0,
                   [&](CCtpConn&, ConfigRequest* out) { return BuildSetPppoe(*pppoe, out); });
}

ZANDOR_API int32_t CTPSetDDNS(CtpConnection* conn, const CtpDdns* ddns) {
    return run_set(conn, ddns, kSC, Index::kNone, 0,
                   [&](CCtpConn&, ConfigRequest* out) { return BuildSetDdns(*ddns, out); });
}

ZANDOR_API int32_t CTPSetSMTP(CtpConnection* conn, const CtpSmtp* smtp) {
    return run_set(conn, smtp, kSC, Index::kNone, 0,
                   [&](CCtpConn&, ConfigRequest* out) { return BuildSetSmtp(*smtp, out); });
}

ZANDOR_API int32_t CTPSetTime(CtpConnection* conn, const CtpTime* time) {
    return run_set(conn, time, kSC, Index::kNone, 0,
                   [&](CCtpConn&, ConfigRequest* out) { return BuildSetTime(*time, out); });
}

ZANDOR_API int32_t CTPSetRecordSetting(CtpConnection* conn, const CtpRecordSetting* setting) {
    return run_set(conn, setting, kSC, Index::kNone, 0, [&](CCtpConn&, ConfigRequest* out) {
        return BuildSetRecordSetting(*setting, out);
    });
}

// The text itself serves as the record, so a null name gives kCtpInvalidParameter. kNotHub comes
// first: a hub gets kCtpUnsupportedHardware even when it is not connected or lacks the rights.
ZANDOR_API int32_t CTPSetServerName(CtpConnection* conn, const char* name) {
    return run_set(conn, name, {Check::kNotHub, Check::kConnected, Check::kConfigRights},
                   Index::kNone, 0,
                   [&](CCtpConn&, ConfigRequest* out) { return BuildSetServerName(name, out); });
}

}  // extern "C"
