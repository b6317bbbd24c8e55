// The device's record search as the recordings browser speaks it: the
// 32-byte search request, the reply (a head of 12 bytes and 20-byte
// entries), the rows made of it, and the paging over the device's list.
// All numbers little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane::recordings {

inline constexpr int32_t kRecordsPerPage = 50;
// The channel value that asks for every channel.
inline constexpr uint16_t kAllChannels = 1000;
inline constexpr size_t kSearchRequestBytes = 32;
inline constexpr size_t kReplyHeadBytes = 12;
inline constexpr size_t kRecordEntryBytes = 20;
// A device's channel count beyond this is not believed.
inline constexpr int32_t kMaxChannels = 256;
// The largest reply the device's link hands over.
inline constexpr size_t kMaxReplyBytes = 1300;

// The record type choice's values.
enum class RecordType : int32_t { kAll = 0, kAlarm = 1, kNormal = 2 };

struct SearchTime {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    friend auto operator<=>(const SearchTime&, const SearchTime&) = default;
};

// The range a search starts with: from this moment a day ago to the end of
// today (local time), so the default search finds every recording of the
// last day, today's included, however long the page has been open today.
struct SearchRange {
    SearchTime begin;
    SearchTime end;
};
SearchRange DefaultSearchRange(std::time_t now);

struct SearchRequest {
    int32_t record_count = kRecordsPerPage;
    int32_t page = 1;
    uint16_t new_search = 0;
    uint16_t channel = 0;
    int32_t record_type = 0;
    SearchTime begin;
    SearchTime end;
};

std::array<uint8_t, kSearchRequestBytes> EncodeSearchRequest(const SearchRequest& request);

// One entry of a reply: the device's bytes, passed back whole to play it,
// and the start the browser reads from them.
struct RemoteRecord {
    std::array<uint8_t, kRecordEntryBytes> entry{};
    SearchTime start;

    // "%d-%d-%d-%d-%d-%d.v264" of the start, without leading zeros.
    std::string RowName() const;
    // Year, month and day all set: the row can be played.
    bool Playable() const;
};

struct RecordPage {
    int32_t total = 0;  // records that match the search
    int32_t first = 0;  // number (from 1) of this page's first record
    std::vector<RemoteRecord> records;
};

// The rows of a reply: as many entries as its count says, but never more
// than the bytes hold nor than were asked for. Nothing when not even the
// head is there.
std::optional<RecordPage> DecodeRecordPage(std::span<const uint8_t> reply, int32_t requested);

// The search criteria compared between two searches.
struct SearchCriteria {
    int32_t record_type = 0;
    SearchTime begin;
    SearchTime end;
    uint16_t channel = 0;
    friend bool operator==(const SearchCriteria&, const SearchCriteria&) = default;
};

// Where the browser stands in the device's list.
struct PagingState {
    uint16_t new_search = 0;
    int32_t total = 0;
    int32_t first = 1;
    int32_t page = 1;
    int32_t record_count = kRecordsPerPage;
    int32_t pages = 0;
    std::optional<SearchCriteria> last;

    // A search press: the flag says whether the criteria changed; a changed
    // search starts again at page 1 with a full page.
    void BeginSearch(const SearchCriteria& criteria);
    // The page before / after the current one: true with page and count set
    // when there is one to ask for.
    bool PreviousPage();
    bool NextPage();
    // A reply came: its total and first stand from now on.
    void Take(const RecordPage& page);
    SearchRequest Request(const SearchCriteria& criteria) const;
};

// The channel choice of a device with `channel_count` channels: "All", then
// "Channel01" ... for several, else only `single_text`.
std::vector<std::string> ChannelEntries(int32_t channel_count, const std::string& single_text);
// The channel value of the entry at `index`: the first means all channels.
uint16_t ChannelValue(int index);

}  // namespace corvane::recordings
