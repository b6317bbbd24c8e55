/*
 * Stands in for sound hardware behind the library's device factory. The factory hands out devices,
 * a device opens playback streams, and a stream works on its own ring in a state that they share
 * under one mutex. Sound enters a ring through write() or the feeder and leaves it when a test
 * advances the ring; the test then reads copies of the rings. The state is held by shared_ptr, but
 * a device also refers to the capture backend inside FakeSoundDevices, so that object has to
 * outlive the devices.
 */
#include "tests/pravik/fake_sound_device.h"

#include <algorithm>

#include "pravik/sound/sound_device.h"

namespace pravik_test {

using namespace platform::sound;

struct FakeSoundDevices::State {
    mutable std::mutex mutex;
    int opened = 0;
    int open_now = 0;
    bool no_device = false;
    std::vector<Ring> rings;

    // Under the mutex: the ring's feeder fills the free part of the ring.
    void refill(size_t index) {
        Ring& ring = rings[index];
        if (!ring.feeder) return;
        std::vector<uint8_t> room(ring.options.buffer_bytes - ring.queued.size());
        if (room.empty()) return;
        // The feeder may deliver less than the room, and its result is capped in case it reports
        // more. It runs with the mutex held, so it must not call back into its stream: write(),
        // for one, locks the same non-recursive mutex.
        const size_t n = std::min(ring.feeder(room.data(), room.size()), room.size());
        ring.queued.insert(ring.queued.end(), room.begin(),
                           room.begin() + static_cast<std::ptrdiff_t>(n));
    }
};

namespace {

class RingPlayback final : public PlaybackStream {
public:
    RingPlayback(std::shared_ptr<FakeSoundDevices::State> state, size_t index)
        : state_(std::move(state)), index_(index) {}
    ~RingPlayback() override {
        std::lock_guard lock(state_->mutex);
        // The ring stays in the list after its stream is gone, so a test can still read what it
        // played and the other indices do not shift.
        state_->rings[index_].open = false;
    }

    size_t write(const uint8_t* data, size_t bytes) override {
        std::lock_guard lock(state_->mutex);
        FakeSoundDevices::Ring& ring = state_->rings[index_];
        const size_t room = ring.options.buffer_bytes - ring.queued.size();
        // Takes what fits and counts the rest as dropped: with 100 bytes queued in a ring of 160,
        // a write of 80 takes 60 and drops 20.
        const size_t taken = std::min(room, bytes);
        ring.queued.insert(ring.queued.end(), data, data + taken);
        dropped_ += bytes - taken;
        return taken;
    }
    void set_feeder(Feeder feeder) override {
        std::lock_guard lock(state_->mutex);
        state_->rings[index_].feeder = std::move(feeder);
    }
    void refill() override {
        std::lock_guard lock(state_->mutex);
        state_->refill(index_);
    }
    bool play() override {
        std::lock_guard lock(state_->mutex);
        state_->rings[index_].playing = true;
        return true;
    }
    void pause() override {
        std::lock_guard lock(state_->mutex);
        state_->rings[index_].playing = false;
    }
    uint32_t buffer_bytes() const override {
        std::lock_guard lock(state_->mutex);
        return state_->rings[index_].options.buffer_bytes;
    }
    uint64_t dropped_bytes() const override { return dropped_; }

private:
    std::shared_ptr<FakeSoundDevices::State> state_;
    const size_t index_;
    uint64_t dropped_ = 0;
};

class FakeDevice final : public SoundBackend {
public:
    FakeDevice(std::shared_ptr<FakeSoundDevices::State> state, NullSoundBackend& capture)
        : state_(std::move(state)), capture_(capture) {}
    ~FakeDevice() override {
        std::lock_guard lock(state_->mutex);
        --state_->open_now;
    }

    std::unique_ptr<CaptureStream> open_capture(const CaptureOptions& options) override {
        return capture_.open_capture(options);
    }
    std::unique_ptr<PlaybackStream> open_playback(const PlaybackOptions& options) override {
        if (!format_supported(options.format) || options.buffer_bytes == 0) return nullptr;
        std::lock_guard lock(state_->mutex);
        // The list only grows, so the position of the new ring serves its stream as a lasting
        // index. A reference would not do, as push_back can move the rings.
        state_->rings.push_back({options, {}, {}, false, true, {}});
        return std::make_unique<RingPlayback>(state_, state_->rings.size() - 1);
    }

private:
    std::shared_ptr<FakeSoundDevices::State> state_;
    NullSoundBackend& capture_;
};

}  // namespace

FakeSoundDevices::FakeSoundDevices() : state_(std::make_shared<State>()) {
    pravik::set_sound_device_factory([this]() -> std::unique_ptr<SoundBackend> {
        std::lock_guard lock(state_->mutex);
        if (state_->no_device) return nullptr;
        ++state_->opened;
        ++state_->open_now;
        return std::make_unique<FakeDevice>(state_, capture_);
    });
}

FakeSoundDevices::~FakeSoundDevices() {
    // An empty factory replaces the lambda, which holds a bare this pointer.
    pravik::set_sound_device_factory({});
}

int FakeSoundDevices::opened() const {
    std::lock_guard lock(state_->mutex);
    return state_->opened;
}

int FakeSoundDevices::open_now() const {
    std::lock_guard lock(state_->mutex);
    return state_->open_now;
}

void FakeSoundDevices::set_no_device(bool no_device) {
    std::lock_guard lock(state_->mutex);
    state_->no_device = no_device;
}

size_t FakeSoundDevices::rings() const {
    std::lock_guard lock(state_->mutex);
    return state_->rings.size();
}

FakeSoundDevices::Ring FakeSoundDevices::ring(size_t index) const {
    std::lock_guard lock(state_->mutex);
    return state_->rings.at(index);
}

void FakeSoundDevices::advance(size_t index, size_t bytes) {
    std::lock_guard lock(state_->mutex);
    Ring& ring = state_->rings.at(index);
    // A paused ring plays nothing, not even silence, and its feeder is not asked.
    if (!ring.playing) return;
    const size_t from_queue = std::min(bytes, ring.queued.size());
    ring.played.insert(ring.played.end(), ring.queued.begin(),
                       ring.queued.begin() + static_cast<std::ptrdiff_t>(from_queue));
    ring.queued.erase(ring.queued.begin(),
                      ring.queued.begin() + static_cast<std::ptrdiff_t>(from_queue));
    // With 100 bytes queued, advancing by 160 plays those 100 and then 60 zero bytes.
    ring.played.insert(ring.played.end(), bytes - from_queue, 0);
    // The device made room: its stream asks for more, as a real one does.
    state_->refill(index);
}

}  // namespace pravik_test
