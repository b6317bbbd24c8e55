// The records the playback members pass as bytes: the search request the
// host builds (32 bytes), a playback request (20 bytes, an entry of the
// record list) and the record list given back. Little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "halvex/kvp2p_commands.h"

namespace veltro {

inline constexpr size_t kSearchRequestBytes = 32;
inline constexpr size_t kPlaybackRequestBytes = 20;
// total, current, count, then the entries.
inline constexpr size_t kRecordListHeadBytes = 12;

// Nothing when the block is not exactly one record.
std::optional<CmdSearchRecordReq> DecodeSearchRequest(std::span<const uint8_t> bytes);
std::optional<CmdPlayBackReq> DecodePlaybackRequest(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodePlaybackRequest(const CmdPlayBackReq& request);
// The list as the host reads it; the count is cut to the entries the list
// holds.
std::vector<uint8_t> EncodeRecordList(const CmdGetListSearchReocrdResp& list);

// The words of a playback request that name its start.
uint32_t DateWord(const CmdPlayBackReq& request);
uint32_t TimeWord(const CmdPlayBackReq& request);

}  // namespace veltro
