// The channel's frame ring side: room-making, queueing a link's video frame
// with its key mark, and the channels' event delivery.
#include "veltro/media/channel/media_channel.h"

#include <cstring>
#include <ctime>
#include <span>

#include "veltro/media/audio/aac_encoder.h"
#include "veltro/media/mp4/nal_units.h"

namespace veltro {
namespace {

std::mutex g_event_mutex;
MediaChannelEventCallback g_event_callback = nullptr;
void* g_event_user = nullptr;

struct KeyMarks {
    bool has_sps = false;
    bool has_idr = false;
    uint8_t first_unit_type = 0;
};

// Devices set the link's start-of-frame flag on nearly every frame, so the
// frame's own units decide: a sequence parameter set or an IDR slice.
KeyMarks FindKeyMarks(const uint8_t* data, uint32_t length) {
    KeyMarks marks;
    mp4::NalUnitWalker walker(std::span<const uint8_t>(data, length));
    for (auto unit = walker.next(); !unit.empty(); unit = walker.next()) {
        const uint8_t type = mp4::nal_type(unit);
        if (!marks.first_unit_type) marks.first_unit_type = type;
        if (type == mp4::kNalTypeSps) marks.has_sps = true;
        if (type == mp4::kNalTypeIdr) marks.has_idr = true;
        if (marks.has_sps && marks.has_idr) break;
    }
    return marks;
}

}  // namespace

void SetMediaChannelEventCallback(MediaChannelEventCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(g_event_mutex);
    g_event_callback = callback;
    g_event_user = user;
}

CMediaChannel::CMediaChannel(MediaChannelOwner* owner) : owner_(owner) {}

CMediaChannel::~CMediaChannel() {
    StopAllPumps();
    StopRecord();
}

std::recursive_mutex& CMediaChannel::DeviceLock() {
    return owner_ ? owner_->DeviceLock() : own_device_lock_;
}

runtime::FrameDesc* CMediaChannel::GetWriteSlot() {
    std::lock_guard<std::mutex> lock(ring_.Mutex());
    runtime::FrameDesc* slot = ring_.GetWriteSlot();
    if (slot) return slot;
    // Full: drop the oldest unread frames, a whole group at a time, until
    // the ring resumes at a frame with the key mark. Each round frees one
    // descriptor, so the ring's size bounds the rounds.
    uint64_t dropped = 0;
    for (uint32_t round = 0; round < ring_.DescCount(); ++round) {
        runtime::FrameDesc* oldest = ring_.Front();
        if (!oldest || (oldest->flags & ZKF_FLAG_KEY)) {
            slot = ring_.GetWriteSlot();
            if (slot || !oldest) break;
        }
        ring_.Release(oldest);
        ++dropped;
    }
    if (dropped) {
        std::lock_guard<std::mutex> stats_lock(stats_mutex_);
        stats_.dropped_unread += dropped;
    }
    return slot;
}

bool CMediaChannel::CommitFrame(runtime::FrameDesc* desc) {
    std::lock_guard<std::mutex> record_lock(record_mutex_);
    std::lock_guard<std::mutex> lock(ring_.Mutex());
    return ring_.Commit(desc);
}

bool CMediaChannel::QueueVideoFrame(const uint8_t* data, uint32_t length, uint32_t timestamp) {
    auto refuse = [this] {
        std::lock_guard<std::mutex> stats_lock(stats_mutex_);
        ++stats_.refused;
        return false;
    };
    // Byte 4 is the first unit's header behind a four-byte start code.
    if (!data || length < kMinVideoFrameBytes) return refuse();
    runtime::FrameDesc* slot = GetWriteSlot();
    if (!slot) return refuse();
    const KeyMarks marks = FindKeyMarks(data, length);
    {
        std::lock_guard<std::mutex> lock(ring_.Mutex());
        if (!ring_.Reserve(length)) {
            // Too large for the ring: it drops the frame at the commit and
            // waits for the next key frame.
            ring_.Commit(slot);
            return refuse();
        }
        std::memcpy(slot->data, data, length);
        slot->length = length;
        slot->wall_time = static_cast<uint32_t>(std::time(nullptr));
        slot->timestamp = timestamp;
        slot->flags = (marks.has_sps || marks.has_idr) ? ZKF_FLAG_KEY : 0;
        // The first unit's type: byte 4 behind a four-byte start code, byte 3
        // behind a three-byte one (where byte 4 is already payload).
        slot->first_unit_type = marks.first_unit_type ? marks.first_unit_type : data[4] & 0x1F;
        slot->key = marks.has_sps ? 1 : 0;
        slot->done = 1;
        slot->kind = static_cast<int32_t>(kKindH264);
    }
    MediaChannelPutFrame(slot);
    if (!CommitFrame(slot)) return refuse();
    std::lock_guard<std::mutex> stats_lock(stats_mutex_);
    ++stats_.queued;
    return true;
}

CMediaChannel::Stats CMediaChannel::GetStats() const {
    std::lock_guard<std::mutex> lock(stats_mutex_);
    return stats_;
}

void CMediaChannel::ReportRecordingEnded() {
    MediaChannelEventCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g_event_mutex);
        callback = g_event_callback;
        user = g_event_user;
    }
    if (callback) callback(kEventRecordLimit, this, user);
    if (owner_) owner_->RecordingEnded();
}

}  // namespace veltro
