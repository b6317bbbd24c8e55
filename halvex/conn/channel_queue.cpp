/*
 * Hands records from one writer to one reader through a ring in which the writer fills an entry in
 * place and the reader gets a pointer into the same memory. The writer goes begin, append, then
 * commit or abort; the reader goes take_oldest, then release. The mutex guards the two positions
 * and the counters, while body bytes are copied without it because the reader cannot see past the
 * write position. Moving that position in commit is what publishes an entry, and moving the read
 * position in release is what gives room back.
 */
#include "halvex/conn/channel_queue.h"

#include <chrono>
#include <cstring>

namespace halvex::conn {

namespace {

// Length word plus header and body rounded up to 4. For a limit of 10 that is 4 + 24 = 28 bytes,
// since 12 + 10 = 22 rounds up to 24.
size_t entry_bound(size_t max_record) {
    return 4 + ((kRecordHeaderSize + max_record + 3) & ~size_t{3});
}

}  // namespace

// The first test also keeps an enormous limit from wrapping the sum in entry_bound. With a limit
// of 10, a ring of 32 bytes is just enough (28 + 4), while 31 is cut to 28 and refused. The
// constructor does not repeat this test, so sizes from outside must pass it first.
bool ChannelQueue::sizes_usable(size_t ring_bytes, size_t max_record) {
    if (max_record == 0 || max_record > ring_bytes) return false;
    // One entry of the largest size and the zero word behind it.
    return (ring_bytes & ~size_t{3}) >= entry_bound(max_record) + 4;
}

// Members are initialised in the order of their declaration, so capacity_ must stay declared ahead
// of ring_, whose size comes from it.
ChannelQueue::ChannelQueue(size_t ring_bytes, size_t max_record)
    : capacity_(ring_bytes & ~size_t{3}),
      max_record_(max_record),
      max_entry_(entry_bound(max_record)),
      ring_(std::make_unique<uint8_t[]>(capacity_ + 4)) {
    put_word(0, 0);
}

uint32_t ChannelQueue::word_at(size_t pos) const {
    uint32_t v;
    std::memcpy(&v, ring_.get() + pos, sizeof v);
    return v;
}

void ChannelQueue::put_word(size_t pos, uint32_t value) {
    std::memcpy(ring_.get() + pos, &value, sizeof value);
}

// A zero word cannot be a committed length, which is at least 12. The position test comes first
// because an empty queue also has a zero word at the read position, and there it is no marker.
void ChannelQueue::skip_wrap_marker() {
    if (read_ != write_ && word_at(read_) == 0) read_ = 0;
}

std::optional<size_t> ChannelQueue::reserve_locked() {
    if (read_ == write_) {
        // Empty: nothing is held by the reader, so start over at the front.
        read_ = write_ = 0;
        put_word(0, 0);
        return 0;
    }
    // Room at the end needs only max_entry_, as the zero word behind may use the 4 spare bytes:
    // with capacity 64 and an entry of 28, a start at 36 ends at 64 and the zero word lies in 64
    // to 67.
    if (write_ > read_) {
        if (capacity_ - write_ >= max_entry_) return write_;
        // Wrap: the zero word at the write position sends the reader to the
        // front. The new entry and the zero word behind it must stay short of
        // the oldest entry.
        if (max_entry_ + 4 <= read_) return 0;
        return std::nullopt;
    }
    // The extra 4 bytes keep the zero word off the oldest entry's length, and keep the write
    // position from catching up with the read position, which would look like an empty queue.
    if (write_ + max_entry_ + 4 <= read_) return write_;
    return std::nullopt;
}

wire::WriteStatus ChannelQueue::begin_entry(const RecordHeader& record) {
    std::unique_lock lock(mutex_);
    std::optional<size_t> start;
    space_cv_.wait(lock, [&] {
        if (closed()) return true;
        start = reserve_locked();
        return start.has_value();
    });
    // Closing ends the wait without a start position, so this test must come before the
    // dereference. close() needs the same mutex, so the state cannot change in between.
    if (closed()) return wire::WriteStatus::kClosed;
    begin_at_locked(*start, record);
    return wire::WriteStatus::kOk;
}

wire::WriteStatus ChannelQueue::try_begin_entry(const RecordHeader& record) {
    std::lock_guard lock(mutex_);
    if (closed()) return wire::WriteStatus::kClosed;
    const std::optional<size_t> start = reserve_locked();
    if (!start) {
        ++counters_.refused_full;
        return wire::WriteStatus::kFull;
    }
    begin_at_locked(*start, record);
    return wire::WriteStatus::kOk;
}

// The length word is left alone until commit, so a zero at the write position survives an entry
// that is aborted.
void ChannelQueue::begin_at_locked(size_t start, const RecordHeader& record) {
    building_ = true;
    entry_start_ = start;
    entry_length_ = kRecordHeaderSize;
    std::memcpy(ring_.get() + entry_start_ + 4, record.data(), kRecordHeaderSize);
}

wire::WriteStatus ChannelQueue::append(std::span<const uint8_t> data) {
    if (!building_ || closed()) return wire::WriteStatus::kClosed;
    // The whole body is capped, not just each piece: the room reserved at
    // begin_entry is exactly one entry of the largest size.
    if (data.size() > max_record_ + kRecordHeaderSize - entry_length_) {
        // Nothing was copied and the entry is still open. A commit now would publish the shorter
        // body, so the writer has to abort.
        std::lock_guard lock(mutex_);
        ++counters_.refused_too_large;
        return wire::WriteStatus::kTooLarge;
    }
    if (!data.empty()) {
        std::memcpy(ring_.get() + entry_start_ + 4 + entry_length_, data.data(), data.size());
    }
    entry_length_ += data.size();
    return wire::WriteStatus::kOk;
}

void ChannelQueue::commit() {
    if (!building_) return;
    std::lock_guard lock(mutex_);
    building_ = false;
    if (closed()) return;
    const size_t next = entry_start_ + footprint(entry_length_);
    // The zero word is needed in case the next entry wraps: the reader arriving here then goes to
    // the front instead of reading old bytes as a length.
    put_word(next, 0);
    put_word(entry_start_, static_cast<uint32_t>(entry_length_));
    write_ = next;
    ++counters_.committed;
    data_cv_.notify_one();
}

void ChannelQueue::abort() {
    if (!building_) return;
    std::lock_guard lock(mutex_);
    building_ = false;
    ++counters_.aborted;
}

// Returns nothing on time-out, after close, or when finished and empty. The read position stays,
// so a second call without release gives the same entry.
std::optional<QueueEntry> ChannelQueue::take_oldest(uint32_t timeout_ms) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return closed() || read_ != write_ || finished_; };
    if (timeout_ms == kWaitForever) {
        data_cv_.wait(lock, ready);
    } else {
        data_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
    }
    if (closed() || read_ == write_) return std::nullopt;
    skip_wrap_marker();
    QueueEntry entry;
    const uint32_t length = word_at(read_);
    std::memcpy(entry.record.data(), ring_.get() + read_ + 4, kRecordHeaderSize);
    entry.body = ring_.get() + read_ + 4 + kRecordHeaderSize;
    entry.body_size = length - kRecordHeaderSize;
    return entry;
}

bool ChannelQueue::release(const uint8_t* body) {
    std::lock_guard lock(mutex_);
    if (body == nullptr || closed() || read_ == write_) return false;
    skip_wrap_marker();
    if (body != ring_.get() + read_ + 4 + kRecordHeaderSize) return false;
    read_ += footprint(word_at(read_));
    // Stepping over the marker at once lets the writer's next room check work with the reader's
    // real position.
    skip_wrap_marker();
    space_cv_.notify_one();
    return true;
}

void ChannelQueue::close() {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a waiter cannot test the flag, miss the notification and then
    // sleep on.
    closed_.store(true, std::memory_order_release);
    space_cv_.notify_all();
    data_cv_.notify_all();
}

void ChannelQueue::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    data_cv_.notify_all();
}

QueueCounters ChannelQueue::counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

}  // namespace halvex::conn
