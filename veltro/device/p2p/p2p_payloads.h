// The little-endian payloads the device object fills, as explicit codecs.
//
// The link library's command functions take their records as structures and
// encode them itself; the Build* functions here fill those structures from
// the device's values, and the Encode* functions give the bytes that go on
// the wire for them, field by field, so the payloads can be checked against
// their documented bytes. Payloads the device object sends itself (the
// record-days query, the talk block, the 4-byte queries) exist only as
// bytes.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <span>
#include <vector>

#include "halvex/kvp2p.h"

namespace veltro {

inline constexpr size_t kStartVideoReqBytes = 16;
inline constexpr size_t kStartAudioReqBytes = 4;
inline constexpr size_t kPtzCtrlReqBytes = 16;
inline constexpr size_t kSetVideoColorReqBytes = 12;
inline constexpr size_t kSetPowerFreqReqBytes = 8;
inline constexpr size_t kKcsDateBytes = 4;
inline constexpr size_t kKcsDatetimeBytes = 8;
inline constexpr size_t kRecordDaysReqBytes = 12;
// PTZ codes whose value is sent; any other code sends 0.
inline constexpr uint32_t kPtzValueCodeFirst = 129;
inline constexpr uint32_t kPtzValueCodeLast = 131;
// The 32-bit query of the device's talk codec.
inline constexpr uint32_t kTalkCodecQuery = 101;

// u32 video channel; u32 2; u16 101 when the selector is 101, else the low
// 16 bits of the stream word; u16 bits 16 to 23 of the stream word with
// selector 101, else 0; u32 0.
CmdStartVideoReq BuildStartVideoReq(int32_t stream_selector, int32_t stream_word,
                                    int32_t video_channel);
std::array<uint8_t, kStartVideoReqBytes> EncodeStartVideoReq(const CmdStartVideoReq& req);

CmdStartAudioReq BuildStartAudioReq();
std::array<uint8_t, kStartAudioReqBytes> EncodeStartAudioReq(const CmdStartAudioReq& req);

// u32 0; u32 code; u32 value for codes 129..131, else 0; u32 0.
CmdPtzCtrlReq BuildPtzCtrlReq(int32_t code, int32_t value);
std::array<uint8_t, kPtzCtrlReqBytes> EncodePtzCtrlReq(const CmdPtzCtrlReq& req);

// u32 0; u32 0; u8 brightness, contrast, saturation, hue.
CmdSetVideoColorReq BuildSetVideoColorReq(uint8_t brightness, uint8_t contrast, uint8_t saturation,
                                          uint8_t hue);
std::array<uint8_t, kSetVideoColorReqBytes> EncodeSetVideoColorReq(const CmdSetVideoColorReq& req);

// u32 0; u32 1 when the flag is non-zero, else 0.
CmdSetPowerFreqReq BuildSetPowerFreqReq(int32_t flag);
std::array<uint8_t, kSetPowerFreqReqBytes> EncodeSetPowerFreqReq(const CmdSetPowerFreqReq& req);

std::array<uint8_t, kKcsDateBytes> EncodeKcsDate(const kcs_date& date);
std::array<uint8_t, kKcsDatetimeBytes> EncodeKcsDatetime(const kcs_datetime& at);
// A day word is year << 16 | month << 8 | day.
uint32_t DayWordOfDate(const kcs_date& date);
kcs_date DateOfDayWord(uint32_t day_word);
// The local time of `time` (seconds since the epoch).
kcs_datetime LocalDatetime(std::time_t time);

// Command 306: kcs_date from, kcs_date to, u32 0.
std::array<uint8_t, kRecordDaysReqBytes> EncodeRecordDaysReq(const kcs_date& from,
                                                             const kcs_date& to);

// A talk block (command 278): u8 codec id, then the encoded sound.
std::vector<uint8_t> EncodeTalkBlock(uint8_t codec_id, std::span<const uint8_t> encoded);

// A 32-bit little-endian word (the 4-byte queries and their answers).
std::array<uint8_t, 4> EncodeWord(uint32_t value);
uint32_t DecodeWord(std::span<const uint8_t, 4> bytes);

}  // namespace veltro
