// The requests of the configuration commands, built from their records.
//
// Each builder checks the texts it formats (see config_values.h) and the
// counts it walks, and returns 0 with `*out` set, or 1002 and sends nothing.
// The checks of the connection (connected, rights, channel counts) are the
// caller's and run first.
#pragma once

#include <cstdint>

#include "zandor/zandor_config.h"
#include "zandor/config/config_request.h"

namespace zandor {

// Gets: "-chn %d\r\n-list\r\n\r\n" and its kin.
std::string ChannelListBody(int32_t channel);
std::string StreamListBody(int32_t channel, int32_t stream);  // cfgh264, veattr
std::string ListChannelBody(int32_t channel);                 // cfglum: "-list" first
inline constexpr const char* kListBody = "-list\r\n\r\n";

// Video and audio.
int32_t BuildSetVChnInfo(int32_t channel, const CtpVChnInfo& info, ConfigRequest* out);
int32_t BuildSetVChnInfo2(int32_t channel, const CtpVChnInfo2& info, ConfigRequest* out);
int32_t BuildSetVEncParam(int32_t channel, const CtpVEncParam& param, ConfigRequest* out);
int32_t BuildSetVEncParam2(int32_t channel, const CtpVEncParam2& param, ConfigRequest* out);
int32_t BuildSetVideoColor(int32_t channel, const CtpVideoColor& color, ConfigRequest* out);
int32_t BuildSetChnOsd(int32_t channel, const CtpChnOsd& osd, ConfigRequest* out);
int32_t BuildSetVideoMask(int32_t channel, const CtpVideoMask& mask, ConfigRequest* out);

// Alarms, detection, PTZ setting.
int32_t BuildSetAlarmIn(int32_t index, const CtpAlarmInInfo& info, ConfigRequest* out);
int32_t BuildSetAlarmOut(int32_t index, const CtpAlarmOutInfo& info, ConfigRequest* out);
int32_t BuildSetChnMD(int32_t channel, const CtpMotionDetect& md, ConfigRequest* out);
int32_t BuildSetPtzSetting(int32_t channel, const CtpPtzSetting& ptz, ConfigRequest* out);

// Network.
int32_t BuildSetNicInfo(const CtpNicInfo& nic, ConfigRequest* out);
// True for devices that take "-authmode", "-encryptype" and "-key": a type
// above 10, or a software version not below "2.2.7" (first six bytes
// compared).
bool WirelessUsesNewForm(const CtpDeviceInfo& device);
int32_t BuildSetWirelessNic(const CtpWirelessNicInfo& wnic, bool new_form, ConfigRequest* out);
int32_t BuildSetPppoe(const CtpPppoe& pppoe, ConfigRequest* out);
int32_t BuildSetDdns(const CtpDdns& ddns, ConfigRequest* out);
int32_t BuildSetSmtp(const CtpSmtp& smtp, ConfigRequest* out);
int32_t BuildSetTime(const CtpTime& time, ConfigRequest* out);
int32_t BuildSetRecordSetting(const CtpRecordSetting& setting, ConfigRequest* out);
int32_t BuildSetServerName(const char* name, ConfigRequest* out);

// Device commands.
ConfigRequest BuildReboot();
ConfigRequest BuildSignalOut(int32_t output);
ConfigRequest BuildSnapshot(int32_t channel);
ConfigRequest BuildListUsers();
int32_t BuildAddUser(const char* user, const char* password, int32_t rights, ConfigRequest* out);
int32_t BuildDelUser(const char* user, ConfigRequest* out);
ConfigRequest BuildListFiles(const CtpFileQuery& query);
ConfigRequest BuildGetPresets(int32_t channel);
ConfigRequest BuildGetCruiseTracks(int32_t channel);
int32_t BuildSetPresetName(int32_t channel, int32_t number, const char* name, ConfigRequest* out);
int32_t BuildSetCruiseName(int32_t channel, int32_t number, const char* name, ConfigRequest* out);
int32_t BuildRelay485(const uint8_t* bytes, int32_t count, ConfigRequest* out);
int32_t BuildRelay485Values(const uint16_t* values, int32_t count, ConfigRequest* out);
int32_t BuildSerialRelay(const CtpSerialSettings& serial, const uint8_t* bytes, int32_t count,
                         ConfigRequest* out);
int32_t BuildFileSession(const char* path, ConfigRequest* out);

// PTZ: the "ptzctrl" line of an action (see CTPPTZCommand). 1002 for an
// action below 100 that is not one of the 24 codes, or an unsafe text.
int32_t BuildPtzLine(int32_t channel, int32_t action, int32_t parameter, int32_t second,
                     const CtpPtzTexts* texts, ConfigRequest* out);

}  // namespace zandor
