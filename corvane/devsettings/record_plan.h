// The SD-card recording plans of one channel as the device keeps them: the
// 48-byte `RecordPlanEntry`, the 244-byte record that sets a channel's plans,
// and the list the device answers a read with (a count, then entries).
//
// All numbers are little-endian; every record is built byte by byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane::devsettings {

inline constexpr size_t kRecordPlanEntryBytes = 48;
inline constexpr size_t kPlanSetSlots = 5;
inline constexpr size_t kPlanSetRecordBytes = 4 + kPlanSetSlots * kRecordPlanEntryBytes;
static_assert(kPlanSetRecordBytes == 244);
// The device's answer is one block of at most this many bytes.
inline constexpr size_t kPlanListMaxBytes = 1300;
// The page has three plan rows per channel.
inline constexpr int32_t kMaxPlanRows = 3;
inline constexpr int32_t kDaysPerWeek = 7;

inline constexpr int32_t kPlanStateOn = 3;
inline constexpr int32_t kPlanStateOff = 4;

struct ClockTime {
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

struct RecordPlanEntry {
    int32_t channel = 0;
    int32_t state = kPlanStateOn;
    ClockTime begin;
    ClockTime end;
    // The week days (0 Monday .. 6 Sunday); at most seven are kept.
    std::vector<int32_t> days;
    friend bool operator==(const RecordPlanEntry&, const RecordPlanEntry&) = default;
};

// Writes the 48 bytes at `out` (pads and the unused day slots 0).
void EncodePlanEntry(const RecordPlanEntry& entry, std::span<uint8_t, kRecordPlanEntryBytes> out);
// Reads 48 bytes; a day count outside 0 to 7 is held to that range.
RecordPlanEntry DecodePlanEntry(std::span<const uint8_t, kRecordPlanEntryBytes> in);

// The set record: zeroed, then the count and the first min(n, 3) entries.
std::array<uint8_t, kPlanSetRecordBytes> EncodePlanSet(std::span<const RecordPlanEntry> entries);

// A list the device answered with.
struct PlanList {
    int32_t device_count = 0;              // the count as the device sent it
    std::vector<RecordPlanEntry> entries;  // at most three, each within the block
};

// Reads a list block. Entries are taken only where the block holds them:
// min(count, (length - 4) / 48, 3); a negative count takes none. A block
// shorter than its count field, or longer than 1300 bytes, is no list.
std::optional<PlanList> DecodePlanList(std::span<const uint8_t> block);

}  // namespace corvane::devsettings
