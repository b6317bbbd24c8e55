/*
 * Stands in for a sound device: bytes handed to the backend reach the rings of started capture
 * streams, and bytes written or fed to playback streams pile up in one vector for inspection. The
 * backend and its streams hold the same Shared state by shared_ptr, so a stream can still lock its
 * mutex after the backend is gone. Streams enter and leave Shared's lists in their constructors
 * and destructors. No thread is created here; everything happens on the caller's thread.
 */
#include "platform/media/sound/sound_null.h"

#include <algorithm>
#include <chrono>

#include "platform/media/sound/capture_ring.h"

namespace platform::sound {

class NullCapture;
class NullPlayback;

struct NullSoundBackend::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Checked by both opens and by a capture's start; playback streams already open go on
    // accepting sound.
    bool no_device = false;
    // Not owned. Each stream removes itself under the mutex when destroyed, so a pointer found
    // here while holding the mutex is still valid.
    std::vector<NullCapture*> captures;
    std::vector<NullPlayback*> playbacks;
    int starts = 0;
    // Shared by all playback streams, in the order their calls took the mutex, and filled even
    // while a stream is paused.
    std::vector<uint8_t> played;
};

class NullCapture final : public CaptureStream {
public:
    NullCapture(std::shared_ptr<NullSoundBackend::Shared> shared, const CaptureOptions& options)
        : shared_(std::move(shared)), ring_(options.block_bytes, options.ring_blocks) {
        std::lock_guard lock(shared_->mutex);
        shared_->captures.push_back(this);
    }

    ~NullCapture() override {
        std::lock_guard lock(shared_->mutex);
        std::erase(shared_->captures, this);
        // Destroying a started stream lowers the started count, which may be the number a waiter
        // wants.
        shared_->changed.notify_all();
    }

    bool start() override {
        std::lock_guard lock(shared_->mutex);
        if (shared_->no_device) return false;
        // A second start neither empties the ring nor counts again, so unread blocks survive it.
        if (!started_) {
            ring_.clear();
            started_ = true;
            ++shared_->starts;
            shared_->changed.notify_all();
        }
        return true;
    }

    void stop() override {
        std::lock_guard lock(shared_->mutex);
        // Flag and ring change under one lock, so feed_capture cannot append between them and
        // leave old sound behind.
        started_ = false;
        ring_.clear();
        shared_->changed.notify_all();
    }

    ReadResult read_block(uint8_t* block, uint32_t timeout_ms) override {
        {
            // Released before the take, which may wait for the whole time-out: feed_capture needs
            // this mutex to append the block being waited for.
            std::lock_guard lock(shared_->mutex);
            if (!started_) return ReadResult::kStopped;
        }
        return ring_.take(block, timeout_ms);
    }

    uint32_t block_bytes() const override { return ring_.block_bytes(); }
    uint64_t dropped_blocks() const override { return ring_.dropped_blocks(); }

    // Under the shared mutex.
    bool started() const { return started_; }
    CaptureRing& ring() { return ring_; }

private:
    std::shared_ptr<NullSoundBackend::Shared> shared_;
    CaptureRing ring_;
    bool started_ = false;
};

class NullPlayback final : public PlaybackStream {
public:
    NullPlayback(std::shared_ptr<NullSoundBackend::Shared> shared, const PlaybackOptions& options)
        : shared_(std::move(shared)), buffer_bytes_(options.buffer_bytes) {
        std::lock_guard lock(shared_->mutex);
        shared_->playbacks.push_back(this);
    }

    ~NullPlayback() override {
        std::lock_guard lock(shared_->mutex);
        std::erase(shared_->playbacks, this);
    }

    // The null device plays at once, so the whole ring is always free.
    size_t write(const uint8_t* data, size_t bytes) override {
        // With a 64000-byte buffer, a write of 70000 takes 64000 and counts 6000 as dropped; the
        // next write again has all 64000 free.
        const size_t taken = std::min<size_t>(bytes, buffer_bytes_);
        dropped_ += bytes - taken;
        std::lock_guard lock(shared_->mutex);
        shared_->played.insert(shared_->played.end(), data, data + taken);
        return taken;
    }

    // The null device plays at once: the feeder gives all it has.
    void set_feeder(Feeder feeder) override {
        std::lock_guard lock(shared_->mutex);
        feeder_ = std::move(feeder);
    }
    void refill() override {
        // Held while the feeder runs, so the feeder must not call the backend's methods either:
        // the mutex is not recursive.
        std::lock_guard lock(shared_->mutex);
        if (!feeder_) return;
        std::vector<uint8_t> room(buffer_bytes_);
        for (;;) {
            // The loop ends only when the feeder returns 0. With 100000 bytes to give and room for
            // 64000, it is called three times: 64000, 36000, 0. The clamp keeps the copy inside
            // `room` if it reports more.
            const size_t n = std::min(feeder_(room.data(), room.size()), room.size());
            if (n == 0) return;
            shared_->played.insert(shared_->played.end(), room.begin(),
                                   room.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }

    bool play() override {
        std::lock_guard lock(shared_->mutex);
        playing_ = true;
        return true;
    }

    void pause() override {
        std::lock_guard lock(shared_->mutex);
        playing_ = false;
    }

    uint32_t buffer_bytes() const override { return buffer_bytes_; }
    uint64_t dropped_bytes() const override { return dropped_; }

    bool playing() const { return playing_; }

private:
    std::shared_ptr<NullSoundBackend::Shared> shared_;
    const uint32_t buffer_bytes_;
    uint64_t dropped_ = 0;
    bool playing_ = false;
    Feeder feeder_;  // under the shared mutex
};

NullSoundBackend::NullSoundBackend() : shared_(std::make_shared<Shared>()) {}

NullSoundBackend::~NullSoundBackend() = default;

std::unique_ptr<CaptureStream> NullSoundBackend::open_capture(const CaptureOptions& options) {
    if (!format_supported(options.format) || options.block_bytes == 0 || options.ring_blocks == 0) {
        return nullptr;
    }
    {
        // The lock ends before the stream is built, because the stream's constructor takes the
        // same mutex and would deadlock.
        std::lock_guard lock(shared_->mutex);
        if (shared_->no_device) return nullptr;
    }
    return std::make_unique<NullCapture>(shared_, options);
}

std::unique_ptr<PlaybackStream> NullSoundBackend::open_playback(const PlaybackOptions& options) {
    if (!format_supported(options.format) || options.buffer_bytes == 0) return nullptr;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->no_device) return nullptr;
    }
    return std::make_unique<NullPlayback>(shared_, options);
}

void NullSoundBackend::set_no_device(bool no_device) {
    std::lock_guard lock(shared_->mutex);
    shared_->no_device = no_device;
}

int NullSoundBackend::feed_capture(const uint8_t* data, size_t bytes) {
    std::lock_guard lock(shared_->mutex);
    int fed = 0;
    for (NullCapture* capture : shared_->captures) {
        // Stopped streams are skipped, so bytes fed before a start are not heard later.
        if (!capture->started()) continue;
        capture->ring().append(data, bytes);
        ++fed;
    }
    return fed;
}

void NullSoundBackend::fail_capture() {
    std::lock_guard lock(shared_->mutex);
    for (NullCapture* capture : shared_->captures) {
        // The failure lasts until the ring is cleared: the stream must be stopped first, as start
        // leaves a started stream's ring alone.
        if (capture->started()) capture->ring().fail();
    }
}

int NullSoundBackend::capture_streams_open() const {
    std::lock_guard lock(shared_->mutex);
    return static_cast<int>(shared_->captures.size());
}

int NullSoundBackend::capture_streams_started() const {
    std::lock_guard lock(shared_->mutex);
    return static_cast<int>(std::count_if(shared_->captures.begin(), shared_->captures.end(),
                                          [](NullCapture* c) { return c->started(); }));
}

int NullSoundBackend::capture_starts() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->starts;
}

bool NullSoundBackend::wait_capture_started(int started, uint32_t timeout_ms) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        // Needs the exact number, not at least that many: waiting for 1 while 2 run goes on until
        // one stops or the time runs out. A count that already matches returns at once.
        return std::count_if(shared_->captures.begin(), shared_->captures.end(),
                             [](NullCapture* c) { return c->started(); }) == started;
    });
}

std::vector<uint8_t> NullSoundBackend::played_bytes() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->played;
}

bool NullSoundBackend::playing() const {
    std::lock_guard lock(shared_->mutex);
    return std::any_of(shared_->playbacks.begin(), shared_->playbacks.end(),
                       [](NullPlayback* p) { return p->playing(); });
}

}  // namespace platform::sound
