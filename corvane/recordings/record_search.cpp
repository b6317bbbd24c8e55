/*
 * Turns record searches into the device's byte layout and its replies back into rows, and keeps
 * the place in a list that arrives 50 records at a time. A search or page step first changes
 * PagingState, Request() then combines that state with the criteria, and EncodeSearchRequest()
 * lays out the bytes. DecodeRecordPage() reads the answer, and Take() must be given it before the
 * next page step, since both steps count from the last reply's first record and not from the page
 * asked for.
 */
#include "corvane/recordings/record_search.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/byte_order.h"

namespace corvane::recordings {

namespace {

// Fills eight bytes: the year takes two, low byte first (2024 goes out as E8 07), and the last
// byte is a zero that rounds the seven used up to eight.
void PutTime(uint8_t* p, const SearchTime& t) {
    platform::store_le16(p, t.year);
    p[2] = t.month;
    p[3] = t.day;
    p[4] = t.hour;
    p[5] = t.minute;
    p[6] = t.second;
    p[7] = 0;
}

SearchTime LocalTimeOf(std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    SearchTime out;
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out.year = static_cast<uint16_t>(t.tm_year + 1900);
    out.month = static_cast<uint8_t>(t.tm_mon + 1);
    out.day = static_cast<uint8_t>(t.tm_mday);
    out.hour = static_cast<uint8_t>(t.tm_hour);
    out.minute = static_cast<uint8_t>(t.tm_min);
    out.second = static_cast<uint8_t>(t.tm_sec);
    return out;
}

constexpr std::time_t kDaySeconds = 24 * 60 * 60;

}  // namespace

SearchRange DefaultSearchRange(std::time_t now) {
    SearchRange range;
    // A day is taken off in seconds, so where the clocks changed in between, the begin shows
    // another hour than now.
    range.begin = LocalTimeOf(now - kDaySeconds);
    range.end = LocalTimeOf(now);
    range.end.hour = 23;
    range.end.minute = 59;
    range.end.second = 59;
    return range;
}

// The fields lie without gaps: 4 + 4 + 2 + 2 + 4 bytes, then two times of 8, which makes exactly
// 32. A wider field moves everything behind it.
std::array<uint8_t, kSearchRequestBytes> EncodeSearchRequest(const SearchRequest& r) {
    std::array<uint8_t, kSearchRequestBytes> out{};
    platform::store_le32(out.data(), static_cast<uint32_t>(r.record_count));
    platform::store_le32(out.data() + 4, static_cast<uint32_t>(r.page));
    platform::store_le16(out.data() + 8, r.new_search);
    platform::store_le16(out.data() + 10, r.channel);
    platform::store_le32(out.data() + 12, static_cast<uint32_t>(r.record_type));
    PutTime(out.data() + 16, r.begin);
    PutTime(out.data() + 24, r.end);
    return out;
}

std::string RemoteRecord::RowName() const {
    // The longest name the field types allow has 30 characters, so 64 bytes hold it with its end
    // mark.
    char text[64];
    std::snprintf(text, sizeof text, "%d-%d-%d-%d-%d-%d.v264", start.year, start.month, start.day,
                  start.hour, start.minute, start.second);
    return text;
}

bool RemoteRecord::Playable() const {
    return start.year != 0 && start.month != 0 && start.day != 0;
}

std::optional<RecordPage> DecodeRecordPage(std::span<const uint8_t> reply, int32_t requested) {
    if (reply.size() < kReplyHeadBytes) return std::nullopt;
    const uint8_t* p = reply.data();
    RecordPage page;
    page.total = static_cast<int32_t>(platform::load_le32(p));
    page.first = static_cast<int32_t>(platform::load_le32(p + 4));
    const auto count = static_cast<int32_t>(platform::load_le32(p + 8));
    // The head check above keeps this subtraction from going below zero. A full reply of 1300
    // bytes holds (1300 - 12) / 20 = 64 entries.
    const size_t held =
        (std::min(reply.size(), kMaxReplyBytes) - kReplyHeadBytes) / kRecordEntryBytes;
    // A negative count or request becomes 0 before the cast, as it would otherwise turn into a
    // huge size. With a count of 50 but 112 bytes of reply, 5 rows come out.
    const size_t n = std::min({static_cast<size_t>(std::max(count, 0)), held,
                               static_cast<size_t>(std::max(requested, 0))});
    page.records.resize(n);
    for (size_t i = 0; i < n; ++i) {
        RemoteRecord& r = page.records[i];
        const uint8_t* e = p + kReplyHeadBytes + i * kRecordEntryBytes;
        std::copy(e, e + kRecordEntryBytes, r.entry.begin());
        r.start.year = platform::load_le16(e + 8);
        r.start.month = e[10];
        r.start.day = e[11];
        r.start.hour = e[12];
        r.start.minute = e[13];
        r.start.second = e[14];
    }
    return page;
}

void PagingState::BeginSearch(const SearchCriteria& criteria) {
    // 1 for the first search or changed criteria, 0 when the same search is pressed again.
    new_search = last && *last == criteria ? 0 : 1;
    last = criteria;
    // Whatever the last paging left, a search starts at its first page.
    page = 1;
    record_count = kRecordsPerPage;
}

bool PagingState::PreviousPage() {
    new_search = 0;
    if (first <= 1) return false;
    // Whole division already gives the page before: first = 101 is on page 3, and 101 / 50 = 2.
    page = first / kRecordsPerPage;
    record_count = kRecordsPerPage;
    return true;
}

bool PagingState::NextPage() {
    new_search = 0;
    // Rounded up: 120 records make 2 full pages and a third for the remaining 20.
    if (total != 0) pages = total / kRecordsPerPage + (total % kRecordsPerPage != 0 ? 1 : 0);
    const int32_t current = first / kRecordsPerPage + 1;
    if (current >= pages) return false;
    page = current + 1;
    const int32_t rest = total % kRecordsPerPage;
    // The last page asks for what is left: 20 of 120 records, but a full 50 of 100, where the rest
    // is 0.
    record_count = page == pages && rest != 0 ? rest : kRecordsPerPage;
    return true;
}

void PagingState::Take(const RecordPage& reply) {
    total = reply.total;
    first = reply.first;
}

SearchRequest PagingState::Request(const SearchCriteria& criteria) const {
    SearchRequest request;
    request.record_count = record_count;
    request.page = page;
    request.new_search = new_search;
    request.channel = criteria.channel;
    request.record_type = criteria.record_type;
    request.begin = criteria.begin;
    request.end = criteria.end;
    return request;
}

std::vector<std::string> ChannelEntries(int32_t channel_count, const std::string& single_text) {
    if (channel_count <= 1) return {single_text};
    std::vector<std::string> entries{"All"};
    char text[32];
    // Past the cap no entries are added: 300 channels give "All" and 256 names.
    for (int32_t channel = 1; channel <= std::min(channel_count, kMaxChannels); ++channel) {
        std::snprintf(text, sizeof text, "Channel%02d", static_cast<int>(channel));
        entries.emplace_back(text);
    }
    return entries;
}

uint16_t ChannelValue(int index) {
    // Entries count from 1 behind "All", the device's channels from 0: index 1 is channel 0.
    return index <= 0 ? kAllChannels : static_cast<uint16_t>(index - 1);
}

}  // namespace corvane::recordings
