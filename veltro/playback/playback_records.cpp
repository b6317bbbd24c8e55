/*
 * Converts playback records between structs and flat little-endian byte blocks. Decoding checks
 * the exact block size before it reads any field, then takes each one from a fixed offset.
 * Encoding appends 32-bit words in the same layout, so an encoded playback request decodes to the
 * same fields. The list encoder writes a three-word head and then entries built by the request
 * encoder.
 */
#include "veltro/playback/playback_records.h"

#include <algorithm>

#include "platform/base/byte_order.h"

namespace veltro {
namespace {

// Reads 8 bytes and checks no length, so the caller must have checked the block: the two calls in
// DecodeSearchRequest end at bytes 23 and 31 of 32.
kcs_datetime ReadDatetime(const uint8_t* p) {
    kcs_datetime at{};
    at.year = platform::load_le16(p);
    at.mon = p[2];
    at.mday = p[3];
    at.hour = p[4];
    at.min = p[5];
    at.sec = p[6];
    at.dummy = p[7];
    return at;
}

void Append32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t word[4];
    platform::store_le32(word, value);
    out.insert(out.end(), word, word + 4);
}

}  // namespace

std::optional<CmdSearchRecordReq> DecodeSearchRequest(std::span<const uint8_t> bytes) {
    if (bytes.size() != kSearchRequestBytes) return std::nullopt;
    const uint8_t* p = bytes.data();
    CmdSearchRecordReq request{};
    request.record_count = static_cast<int32_t>(platform::load_le32(p));
    request.page = static_cast<int32_t>(platform::load_le32(p + 4));
    request.new_search = platform::load_le16(p + 8);
    request.channel = platform::load_le16(p + 10);
    request.record_type = static_cast<int32_t>(platform::load_le32(p + 12));
    request.begin = ReadDatetime(p + 16);
    request.end = ReadDatetime(p + 24);
    return request;
}

std::optional<CmdPlayBackReq> DecodePlaybackRequest(std::span<const uint8_t> bytes) {
    if (bytes.size() != kPlaybackRequestBytes) return std::nullopt;
    const uint8_t* p = bytes.data();
    CmdPlayBackReq request{};
    request.device_word[0] = platform::load_le32(p);
    request.device_word[1] = platform::load_le32(p + 4);
    request.year = platform::load_le16(p + 8);
    request.mon = p[10];
    request.mday = p[11];
    request.hour = p[12];
    request.min = p[13];
    request.sec = p[14];
    request.spare = p[15];
    request.duration = static_cast<int32_t>(platform::load_le32(p + 16));
    return request;
}

std::vector<uint8_t> EncodePlaybackRequest(const CmdPlayBackReq& r) {
    std::vector<uint8_t> out;
    out.reserve(kPlaybackRequestBytes);
    Append32(out, r.device_word[0]);
    Append32(out, r.device_word[1]);
    // The two packed words land on bytes 8 to 15, where DecodePlaybackRequest reads the start
    // field by field.
    Append32(out, DateWord(r));
    Append32(out, TimeWord(r));
    Append32(out, static_cast<uint32_t>(r.duration));
    return out;
}

std::vector<uint8_t> EncodeRecordList(const CmdGetListSearchReocrdResp& list) {
    // A count of -1 becomes 0 and gives the 12-byte head alone; 3 gives 12 + 3 * 20 = 72 bytes.
    // The upper bound keeps the loop within the list's entries, and the head carries this cut
    // count, not list.count.
    const auto count = static_cast<size_t>(
        std::clamp<int32_t>(list.count, 0, static_cast<int32_t>(KVP2P_SEARCH_RECORDS_MAX)));
    std::vector<uint8_t> out;
    out.reserve(kRecordListHeadBytes + count * kPlaybackRequestBytes);
    Append32(out, static_cast<uint32_t>(list.total));
    Append32(out, static_cast<uint32_t>(list.first));
    Append32(out, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> entry = EncodePlaybackRequest(list.entries[i]);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

uint32_t DateWord(const CmdPlayBackReq& r) {
    // 17 May 2024 gives 0x110507E8, which goes out as the bytes E8 07 05 11.
    return uint32_t{r.year} | uint32_t{r.mon} << 16 | uint32_t{r.mday} << 24;
}

uint32_t TimeWord(const CmdPlayBackReq& r) {
    return uint32_t{r.hour} | uint32_t{r.min} << 8 | uint32_t{r.sec} << 16 |
           uint32_t{r.spare} << 24;
}

}  // namespace veltro
