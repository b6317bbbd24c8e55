/*
 * Converts the settings structs to and from the fixed-size records of the device. Encoders start
 * from a zeroed record, so whatever a text leaves free in its field stays zero, and give nothing
 * when PutText refuses a text. Decoders check the byte count before they touch the record codec.
 */
#include "corvane/devsettings/settings_records.h"

#include <cstring>

#include "common/p2precords/record_fields.h"
#include "corvane/devsettings/device_text.h"

namespace corvane::devsettings {

namespace {

// Copies a text into a field (zeroed by the caller); false when it does not
// fit with its NUL or is not a single line.
template <size_t N>
bool PutText(char (&field)[N], std::string_view text) {
    // `>=` keeps one byte for the NUL: a 16-byte field takes at most 15 bytes of text.
    if (text.size() >= N || !IsSingleLine(text)) return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

template <size_t N>
std::string GetText(const char (&field)[N]) {
    // The length stops at N, so a field the device filled without a NUL gives N characters and
    // nothing behind it is read.
    return std::string(field, strnlen(field, N));
}

kcs_datetime ToWire(const DeviceDateTime& t) {
    kcs_datetime w{};
    w.year = t.year;
    w.mon = t.month;
    w.mday = t.day;
    w.hour = t.hour;
    w.min = t.minute;
    w.sec = t.second;
    return w;
}

DeviceDateTime FromWire(const kcs_datetime& w) {
    return DeviceDateTime{w.year, w.mon, w.mday, w.hour, w.min, w.sec};
}

}  // namespace

// A change to a record's layout that alters its size stops the build here instead of sending
// records of the wrong length.
static_assert(p2precords::wire_size<KVNetInfo>() == kNetInfoBytes);
static_assert(p2precords::wire_size<KVTimeInfo>() == kTimeInfoBytes);
static_assert(p2precords::wire_size<KVInitSet>() == kInitSetBytes);

std::optional<Bytes> EncodeNetInfo(const NetSettings& s) {
    KVNetInfo r{};
    r.IpType = s.ip_type;
    r.DnsType = s.dns_type;
    // The order must be that of NetAddress, because the loop pairs fields[i] with addresses[i];
    // DecodeNetInfo lists them in the same order.
    char(*fields[kNetAddressCount])[16] = {&r.cIp, &r.cNetMask, &r.cGateway, &r.cMDns, &r.cSDns};
    for (size_t i = 0; i < kNetAddressCount; ++i)
        if (!PutText(*fields[i], s.addresses[i])) return std::nullopt;
    r.chttpPort = s.http_port;
    return p2precords::encode(r);
}

std::optional<NetSettings> DecodeNetInfo(std::span<const uint8_t> bytes) {
    // A longer record is refused as well as a shorter one.
    if (bytes.size() != kNetInfoBytes) return std::nullopt;
    KVNetInfo r{};
    p2precords::decode(bytes, r);
    NetSettings s;
    s.ip_type = r.IpType;
    s.dns_type = r.DnsType;
    s.addresses = {GetText(r.cIp), GetText(r.cNetMask), GetText(r.cGateway), GetText(r.cMDns),
                   GetText(r.cSDns)};
    s.http_port = r.chttpPort;
    return s;
}

std::optional<Bytes> EncodeTimeInfo(const TimeSettings& s) {
    KVTimeInfo r{};
    r.nowTime = ToWire(s.now);
    r.timeMode = s.mode;
    r.timeArea = s.area;
    r.SetTime = ToWire(s.set);
    // The cut comes first, so a long name is shortened; a name that is not a single line still
    // makes the whole record fail.
    if (!PutText(r.server, CutUtf8(s.server, kTimeNameTextMax))) return std::nullopt;
    r.Interval = s.interval;
    if (!PutText(r.gmtInf, CutUtf8(s.gmt, kTimeNameTextMax))) return std::nullopt;
    return p2precords::encode(r);
}

std::optional<TimeSettings> DecodeTimeInfo(std::span<const uint8_t> bytes) {
    if (bytes.size() != kTimeInfoBytes) return std::nullopt;
    KVTimeInfo r{};
    p2precords::decode(bytes, r);
    TimeSettings s;
    s.now = FromWire(r.nowTime);
    s.mode = r.timeMode;
    s.area = r.timeArea;
    s.set = FromWire(r.SetTime);
    s.server = GetText(r.server);
    s.interval = r.Interval;
    s.gmt = GetText(r.gmtInf);
    return s;
}

Bytes EncodeInitSet(int32_t value) {
    KVInitSet r{};
    r.value = value;
    return p2precords::encode(r);
}

std::optional<int32_t> DecodeInitSet(std::span<const uint8_t> bytes) {
    if (bytes.size() != kInitSetBytes) return std::nullopt;
    KVInitSet r{};
    p2precords::decode(bytes, r);
    return r.value;
}

}  // namespace corvane::devsettings
