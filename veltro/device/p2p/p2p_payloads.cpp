/*
 * Turns the device object's plain values into request records and into the exact bytes of the
 * payloads. The Build functions apply the rules on values, such as which PTZ codes carry one,
 * while the Encode functions only lay fields out at fixed offsets, low byte first. Dates pass
 * through here in three forms: a record, a packed day word and wire bytes. Nothing is shared
 * between calls, so every function may be used from any thread.
 */
#include "veltro/device/p2p/p2p_payloads.h"

#include "platform/base/byte_order.h"

namespace veltro {

namespace {
using platform::store_le16;
using platform::store_le32;
}  // namespace

// The stream word is read in two ways. With selector 101 and word 0x00030001 the record gets
// selector 101 and extra 3; with any other selector the same word gives selector 1 and extra 0.
CmdStartVideoReq BuildStartVideoReq(int32_t stream_selector, int32_t stream_word,
                                    int32_t video_channel) {
    CmdStartVideoReq req{};
    const auto word = static_cast<uint32_t>(stream_word);
    req.video_channel = static_cast<uint32_t>(video_channel);
    req.stream_kind = 2;
    if (stream_selector == 101) {
        req.stream_selector = 101;
        req.stream_extra = static_cast<uint16_t>((word >> 16) & 0xFF);
    } else {
        req.stream_selector = static_cast<uint16_t>(word & 0xFFFF);
        req.stream_extra = 0;
    }
    req.reserved = 0;
    return req;
}

// The offsets 0, 4, 8, 10 and 12 follow from field widths of 4, 4, 2, 2 and 4 bytes, which fill
// the 16 exactly.
std::array<uint8_t, kStartVideoReqBytes> EncodeStartVideoReq(const CmdStartVideoReq& req) {
    std::array<uint8_t, kStartVideoReqBytes> out{};
    store_le32(&out[0], req.video_channel);
    store_le32(&out[4], req.stream_kind);
    store_le16(&out[8], req.stream_selector);
    store_le16(&out[10], req.stream_extra);
    store_le32(&out[12], req.reserved);
    return out;
}

CmdStartAudioReq BuildStartAudioReq() {
    return CmdStartAudioReq{1};
}

std::array<uint8_t, kStartAudioReqBytes> EncodeStartAudioReq(const CmdStartAudioReq& req) {
    return EncodeWord(req.enable);
}

// The code is compared as unsigned, so a negative one becomes a large number, falls outside
// 129..131 and sends value 0.
CmdPtzCtrlReq BuildPtzCtrlReq(int32_t code, int32_t value) {
    CmdPtzCtrlReq req{};
    const auto c = static_cast<uint32_t>(code);
    req.code = c;
    req.value =
        (c >= kPtzValueCodeFirst && c <= kPtzValueCodeLast) ? static_cast<uint32_t>(value) : 0;
    return req;
}

std::array<uint8_t, kPtzCtrlReqBytes> EncodePtzCtrlReq(const CmdPtzCtrlReq& req) {
    std::array<uint8_t, kPtzCtrlReqBytes> out{};
    store_le32(&out[0], req.reserved0);
    store_le32(&out[4], req.code);
    store_le32(&out[8], req.value);
    store_le32(&out[12], req.reserved1);
    return out;
}

// Channel and stream stay 0 from the empty initialiser.
CmdSetVideoColorReq BuildSetVideoColorReq(uint8_t brightness, uint8_t contrast, uint8_t saturation,
                                          uint8_t hue) {
    CmdSetVideoColorReq req{};
    req.brightness = brightness;
    req.contrast = contrast;
    req.saturation = saturation;
    req.hue = hue;
    return req;
}

// Two words and then four single bytes, 12 in all; the colour bytes have no byte order to convert.
std::array<uint8_t, kSetVideoColorReqBytes> EncodeSetVideoColorReq(const CmdSetVideoColorReq& req) {
    std::array<uint8_t, kSetVideoColorReqBytes> out{};
    store_le32(&out[0], req.channel);
    store_le32(&out[4], req.stream);
    out[8] = req.brightness;
    out[9] = req.contrast;
    out[10] = req.saturation;
    out[11] = req.hue;
    return out;
}

// Any non-zero flag, negative ones included, becomes 1.
CmdSetPowerFreqReq BuildSetPowerFreqReq(int32_t flag) {
    return CmdSetPowerFreqReq{0, flag != 0 ? 1u : 0u};
}

std::array<uint8_t, kSetPowerFreqReqBytes> EncodeSetPowerFreqReq(const CmdSetPowerFreqReq& req) {
    std::array<uint8_t, kSetPowerFreqReqBytes> out{};
    store_le32(&out[0], req.channel);
    store_le32(&out[4], req.flag);
    return out;
}

// The year takes two bytes, low one first: 2024 is 0x07E8 and goes out as E8 07, followed by month
// and day.
std::array<uint8_t, kKcsDateBytes> EncodeKcsDate(const kcs_date& date) {
    std::array<uint8_t, kKcsDateBytes> out{};
    store_le16(&out[0], date.year);
    out[2] = date.mon;
    out[3] = date.mday;
    return out;
}

std::array<uint8_t, kKcsDatetimeBytes> EncodeKcsDatetime(const kcs_datetime& at) {
    std::array<uint8_t, kKcsDatetimeBytes> out{};
    store_le16(&out[0], at.year);
    out[2] = at.mon;
    out[3] = at.mday;
    out[4] = at.hour;
    out[5] = at.min;
    out[6] = at.sec;
    out[7] = at.dummy;
    return out;
}

// 5 March 2024 gives 0x07E80305. With the year on top, comparing two words compares their dates.
// The year is widened before the shift, so it moves within 32 unsigned bits.
uint32_t DayWordOfDate(const kcs_date& date) {
    return (uint32_t{date.year} << 16) | (uint32_t{date.mon} << 8) | date.mday;
}

// The exact reverse of DayWordOfDate: each cast keeps the low bits and drops what lies above. No
// check is made that the parts form a real date.
kcs_date DateOfDayWord(uint32_t day_word) {
    kcs_date d{};
    d.year = static_cast<uint16_t>(day_word >> 16);
    d.mon = static_cast<uint8_t>(day_word >> 8);
    d.mday = static_cast<uint8_t>(day_word);
    return d;
}

// The result depends on the time zone of the machine this runs on.
kcs_datetime LocalDatetime(std::time_t time) {
    std::tm tm{};
    kcs_datetime at{};
    // A time that cannot be converted gives a record of zeros, month and day included, which
    // callers can tell from a real date.
    if (localtime_r(&time, &tm) == nullptr) return at;
    // The C library counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
    at.year = static_cast<uint16_t>(tm.tm_year + 1900);
    at.mon = static_cast<uint8_t>(tm.tm_mon + 1);
    at.mday = static_cast<uint8_t>(tm.tm_mday);
    at.hour = static_cast<uint8_t>(tm.tm_hour);
    at.min = static_cast<uint8_t>(tm.tm_min);
    at.sec = static_cast<uint8_t>(tm.tm_sec);
    return at;
}

// Bytes 0 to 3 hold the first date, 4 to 7 the second and 8 to 11 zero. The order of the two dates
// is not checked.
std::array<uint8_t, kRecordDaysReqBytes> EncodeRecordDaysReq(const kcs_date& from,
                                                             const kcs_date& to) {
    std::array<uint8_t, kRecordDaysReqBytes> out{};
    const auto a = EncodeKcsDate(from);
    const auto b = EncodeKcsDate(to);
    std::copy(a.begin(), a.end(), out.begin());
    std::copy(b.begin(), b.end(), out.begin() + kKcsDateBytes);
    store_le32(&out[8], 0);
    return out;
}

// The block is one byte longer than the sound: 160 encoded bytes give 161, and empty sound gives
// the codec byte alone.
std::vector<uint8_t> EncodeTalkBlock(uint8_t codec_id, std::span<const uint8_t> encoded) {
    std::vector<uint8_t> out;
    out.reserve(1 + encoded.size());
    out.push_back(codec_id);
    out.insert(out.end(), encoded.begin(), encoded.end());
    return out;
}

std::array<uint8_t, 4> EncodeWord(uint32_t value) {
    std::array<uint8_t, 4> out{};
    store_le32(out.data(), value);
    return out;
}

// The span's fixed length of 4 is part of its type, so an array of another size does not compile.
uint32_t DecodeWord(std::span<const uint8_t, 4> bytes) {
    return platform::load_le32(bytes.data());
}

}  // namespace veltro
