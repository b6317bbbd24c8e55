// The queue of one channel: a byte ring in which entries are built in place.
//
// Each entry is a 32-bit length word, a 12-byte record header and the body;
// the next entry starts 4 + (length rounded up to 4) bytes later, so entries
// stay 4-byte aligned. A zero length word where the reader stands (while it
// is not at the write position) sends the reader back to the start of the
// ring. The ring is allocated 4 bytes longer than its size, so the zero word
// behind an entry that ends exactly at the end still lies inside it.
//
// One writer (the receive thread) builds an entry piece by piece: it reserves
// room for the largest entry when it begins one, so the pieces of an entry
// never wait and never run past the reserved room; a body that would outgrow
// the record limit is refused and the entry dropped. Without room,
// `begin_entry` waits until the reader releases enough (an answer is never
// lost) and `try_begin_entry` refuses at once (a frame is dropped rather than
// hold up the link). The entry becomes visible at commit. One reader takes the
// oldest entry (data stays in the ring, nothing is copied) and releases it,
// which frees its room.
//
// `close` wakes every waiter and refuses everything afterwards; `finish`
// tells readers that nothing more will come, so they stop waiting on an empty
// queue (entries already queued can still be taken).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "halvex/wire/media_reassembler.h"

namespace halvex::conn {

inline constexpr size_t kRecordHeaderSize = 12;
using RecordHeader = std::array<int32_t, 3>;

struct QueueEntry {
    RecordHeader record{};
    uint8_t* body = nullptr;
    size_t body_size = 0;
};

struct QueueCounters {
    uint64_t committed = 0;
    uint64_t aborted = 0;
    uint64_t refused_too_large = 0;
    uint64_t refused_full = 0;  // by try_begin_entry
};

class ChannelQueue {
public:
    // Sizes the queue accepts: a record limit above 0 and a ring that holds
    // at least one entry of the largest size.
    static bool sizes_usable(size_t ring_bytes, size_t max_record);

    // `max_record` limits the body of one entry (the record header is extra).
    ChannelQueue(size_t ring_bytes, size_t max_record);
    ChannelQueue(const ChannelQueue&) = delete;
    ChannelQueue& operator=(const ChannelQueue&) = delete;

    // Writer side.
    wire::WriteStatus begin_entry(const RecordHeader& record);
    // As begin_entry, but kFull at once when there is no room.
    wire::WriteStatus try_begin_entry(const RecordHeader& record);
    wire::WriteStatus append(std::span<const uint8_t> data);
    void commit();
    void abort();

    // Reader side. `timeout_ms` == kWaitForever waits without limit.
    static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
    std::optional<QueueEntry> take_oldest(uint32_t timeout_ms);
    // Only the oldest entry can be released; false for any other pointer.
    bool release(const uint8_t* body);

    void close();
    void finish();
    bool closed() const { return closed_.load(std::memory_order_acquire); }

    size_t max_record() const { return max_record_; }
    QueueCounters counters() const;

private:
    size_t footprint(size_t length) const { return 4 + ((length + 3) & ~size_t{3}); }
    uint32_t word_at(size_t pos) const;
    void put_word(size_t pos, uint32_t value);
    // Follows a wrap marker at the read position. Caller holds the mutex.
    void skip_wrap_marker();
    // Where an entry of the largest size can start now, if anywhere.
    std::optional<size_t> reserve_locked();
    void begin_at_locked(size_t start, const RecordHeader& record);

    const size_t capacity_;    // ring size, a multiple of 4
    const size_t max_record_;  // body limit
    const size_t max_entry_;   // footprint of the largest entry
    std::unique_ptr<uint8_t[]> ring_;

    mutable std::mutex mutex_;
    std::condition_variable space_cv_;
    std::condition_variable data_cv_;
    size_t read_ = 0;
    size_t write_ = 0;
    std::atomic<bool> closed_{false};
    bool finished_ = false;
    QueueCounters counters_;

    // The entry being built (writer thread only).
    bool building_ = false;
    size_t entry_start_ = 0;
    size_t entry_length_ = 0;  // record header + body
};

}  // namespace halvex::conn
