#include "platform/media/sound/sound_pulse.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/debug.h"
#include "platform/media/sound/capture_ring.h"

namespace platform::sound {
namespace {

pa_sample_spec sample_spec_of(const PcmFormat& format) {
    pa_sample_spec spec{};
    spec.format = format.bits_per_sample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = format.rate_hz;
    spec.channels = static_cast<uint8_t>(format.channels);
    return spec;
}

const char* device_or_default(const std::string& device) {
    return device.empty() ? nullptr : device.c_str();
}

bool stream_settled(pa_stream* stream) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

// A main loop whose thread was never seen running: libpulse may hold a
// thread the system refused as started (it takes pthread_create's error
// number for success), and both stopping and freeing such a loop join that
// thread, or whichever thread the system gave its place to. It is kept for
// the life of the process, untouched, with the waker its first call may
// still reach (a thread that was only late runs on, idle).
struct LeftLoop {
    pa_threaded_mainloop* mainloop;
    std::shared_ptr<const void> reached;
};

void leave_loop(pa_threaded_mainloop* mainloop, std::shared_ptr<const void> reached) {
    static std::mutex mutex;
    // Never destroyed: what it holds stays reachable to the end.
    static auto* left = new std::vector<LeftLoop>;
    std::lock_guard lock(mutex);
    left->push_back({mainloop, std::move(reached)});
}

}  // namespace

// The main loop, its thread and the server connection. Every libpulse call
// outside the loop's own callbacks runs under the loop's lock. A loop exists
// only once its thread has run a call of its own.
struct PulseSoundBackend::Loop {
    // Wakes a caller that waits under no lock of the loop's: the loop's
    // callbacks count a wake after each change they make, and a wait ends
    // at the next one or at its deadline, whether or not the loop's thread
    // runs.
    class Waker {
    public:
        using Deadline = std::chrono::steady_clock::time_point;

        void wake() {
            {
                std::lock_guard lock(mutex_);
                ++wakes_;
            }
            changed_.notify_all();
        }

        uint64_t wakes() {
            std::lock_guard lock(mutex_);
            return wakes_;
        }

        // False at the deadline with no wake after `seen`.
        bool wait_past(uint64_t seen, Deadline deadline) {
            std::unique_lock lock(mutex_);
            return changed_.wait_until(lock, deadline, [&] { return wakes_ != seen; });
        }

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        uint64_t wakes_ = 0;
    };

    explicit Loop(PulseOptions opts) : options(std::move(opts)) {
        pa_threaded_mainloop* made = pa_threaded_mainloop_new();
        if (made == nullptr) return;
        if (pa_threaded_mainloop_start(made) < 0) {
            pa_threaded_mainloop_free(made);
            return;
        }
        if (!first_call_ran(made)) {
            debug_log("sound: the main loop's thread did not start");
            leave_loop(made, waker);
            return;
        }
        mainloop = made;
    }

    ~Loop() {
        if (mainloop == nullptr) return;
        {
            Guard guard(*this);
            drop_context();
        }
        pa_threaded_mainloop_stop(mainloop);
        pa_threaded_mainloop_free(mainloop);
    }

    bool running() const { return mainloop != nullptr; }

    class Guard {
    public:
        explicit Guard(Loop& loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_.mainloop); }
        ~Guard() { pa_threaded_mainloop_unlock(loop_.mainloop); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        Loop& loop_;
    };

    // From the loop's callbacks, after a change a caller may wait for.
    void signal() { waker->wake(); }

    // Under the lock (held once): waits for `done` or the time-out. The lock
    // is let go meanwhile so that the loop's callbacks run; the time-out
    // holds even if the loop's thread has ended.
    bool wait_until(const std::function<bool()>& done, uint32_t timeout_ms) {
        const Waker::Deadline deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (done()) return true;
            // Read under the lock: a change after `done` wakes past it.
            const uint64_t seen = waker->wakes();
            pa_threaded_mainloop_unlock(mainloop);
            const bool woken = waker->wait_past(seen, deadline);
            pa_threaded_mainloop_lock(mainloop);
            if (!woken) return done();
        }
    }

    // Under the lock: a ready connection, made (again) when needed.
    bool ensure_context() {
        if (mainloop == nullptr) return false;
        if (context != nullptr && pa_context_get_state(context) == PA_CONTEXT_READY) return true;
        drop_context();
        context =
            pa_context_new(pa_threaded_mainloop_get_api(mainloop), options.client_name.c_str());
        if (context == nullptr) return false;
        pa_context_set_state_callback(
            context, [](pa_context*, void* user) { static_cast<Loop*>(user)->signal(); }, this);
        const char* server = options.server.empty() ? nullptr : options.server.c_str();
        if (pa_context_connect(context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            drop_context();
            return false;
        }
        pa_context* ctx = context;
        wait_until(
            [ctx] {
                const pa_context_state_t state = pa_context_get_state(ctx);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            options.connect_timeout_ms);
        if (pa_context_get_state(context) != PA_CONTEXT_READY) {
            debug_log("sound: no PulseAudio server (%s)", pa_strerror(pa_context_errno(context)));
            drop_context();
            return false;
        }
        return true;
    }

    void drop_context() {
        if (context == nullptr) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // Under the lock: waits until `stream` is ready or failed.
    bool wait_stream_ready(pa_stream* stream) {
        wait_until([stream] { return stream_settled(stream); }, options.connect_timeout_ms);
        return pa_stream_get_state(stream) == PA_STREAM_READY;
    }

    const PulseOptions options;
    const std::shared_ptr<Waker> waker = std::make_shared<Waker>();
    pa_threaded_mainloop* mainloop = nullptr;  // null unless its thread runs
    pa_context* context = nullptr;

private:
    // Whether `made`'s thread runs a call handed to it, within the time a
    // connect may take: a thread the system refused never does.
    bool first_call_ran(pa_threaded_mainloop* made) {
        const uint64_t seen = waker->wakes();
        pa_threaded_mainloop_lock(made);
        pa_mainloop_api_once(
            pa_threaded_mainloop_get_api(made),
            [](pa_mainloop_api*, void* user) { static_cast<Waker*>(user)->wake(); }, waker.get());
        pa_threaded_mainloop_unlock(made);
        return waker->wait_past(seen, std::chrono::steady_clock::now() +
                                          std::chrono::milliseconds(options.connect_timeout_ms));
    }
};

namespace {

using Loop = PulseSoundBackend::Loop;

// How much sound a playback stream gathers before it starts, and again
// after it ran empty: a few blocks of live sound, so that a late block does
// not leave a hole and later blocks are not played behind the position.
constexpr uint32_t kPlaybackStartMs = 100;

void release_stream(pa_stream*& stream) {
    if (stream == nullptr) return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_started_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

class PulseCapture final : public CaptureStream {
public:
    PulseCapture(std::shared_ptr<Loop> loop, const CaptureOptions& options)
        : loop_(std::move(loop)),
          options_(options),
          ring_(options.block_bytes, options.ring_blocks) {}

    ~PulseCapture() override { stop(); }

    bool start() override {
        if (started_) return true;
        Loop::Guard guard(*loop_);
        if (!loop_->ensure_context()) return false;
        ring_.clear();
        const pa_sample_spec spec = sample_spec_of(options_.format);
        stream_ = pa_stream_new(loop_->context, "capture", &spec, nullptr);
        if (stream_ == nullptr) return false;
        pa_stream_set_state_callback(stream_, &PulseCapture::on_state, this);
        pa_stream_set_read_callback(stream_, &PulseCapture::on_read, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = options_.block_bytes;
        if (pa_stream_connect_record(stream_, device_or_default(options_.device), &attr,
                                     PA_STREAM_ADJUST_LATENCY) < 0 ||
            !loop_->wait_stream_ready(stream_)) {
            debug_log("sound: capture refused (%s)", pa_strerror(pa_context_errno(loop_->context)));
            release_stream(stream_);
            return false;
        }
        started_ = true;
        return true;
    }

    void stop() override {
        if (!started_) return;
        {
            Loop::Guard guard(*loop_);
            release_stream(stream_);
        }
        ring_.clear();
        started_ = false;
    }

    ReadResult read_block(uint8_t* block, uint32_t timeout_ms) override {
        if (!started_) return ReadResult::kStopped;
        return ring_.take(block, timeout_ms);
    }

    uint32_t block_bytes() const override { return ring_.block_bytes(); }
    uint64_t dropped_blocks() const override { return ring_.dropped_blocks(); }

private:
    // Callbacks run on the loop's thread with the lock held.
    static void on_state(pa_stream* stream, void* user) {
        auto* self = static_cast<PulseCapture*>(user);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) self->ring_.fail();
        self->loop_->signal();
    }

    static void on_read(pa_stream* stream, size_t, void* user) {
        auto* self = static_cast<PulseCapture*>(user);
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
            // A hole (data null) is recorded as silence so the timing holds.
            self->ring_.append(static_cast<const uint8_t*>(data), bytes);
            pa_stream_drop(stream);
        }
    }

    std::shared_ptr<Loop> loop_;
    const CaptureOptions options_;
    CaptureRing ring_;
    pa_stream* stream_ = nullptr;  // under the loop's lock
    bool started_ = false;         // owner's thread
};

class PulsePlayback final : public PlaybackStream {
public:
    PulsePlayback(std::shared_ptr<Loop> loop, const PlaybackOptions& options)
        : loop_(std::move(loop)), options_(options), start_bytes_(start_bytes_of(options)) {}

    ~PulsePlayback() override {
        Loop::Guard guard(*loop_);
        drop_tail_timer();
        release_stream(stream_);
    }

    // Under the lock.
    bool connect() {
        const pa_sample_spec spec = sample_spec_of(options_.format);
        stream_ = pa_stream_new(loop_->context, "playback", &spec, nullptr);
        if (stream_ == nullptr) return false;
        pa_stream_set_state_callback(
            stream_, [](pa_stream*, void* user) { static_cast<Loop*>(user)->signal(); },
            loop_.get());
        pa_stream_set_write_callback(stream_, &PulsePlayback::on_room, this);
        pa_stream_set_underflow_callback(stream_, &PulsePlayback::on_underflow, this);
        pa_stream_set_started_callback(stream_, &PulsePlayback::on_started, this);
        pa_buffer_attr attr{};
        attr.maxlength = options_.buffer_bytes;
        attr.tlength = options_.buffer_bytes;
        // The server stops the stream when it runs empty and starts it again
        // once this much is there: the play position never runs ahead of
        // what was written.
        attr.prebuf = start_bytes_;
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        if (pa_stream_connect_playback(stream_, device_or_default(options_.device), &attr,
                                       PA_STREAM_START_CORKED, nullptr, nullptr) < 0 ||
            !loop_->wait_stream_ready(stream_)) {
            release_stream(stream_);
            return false;
        }
        return true;
    }

    size_t write(const uint8_t* data, size_t bytes) override {
        size_t taken = 0;
        {
            Loop::Guard guard(*loop_);
            if (ready()) {
                const size_t writable = pa_stream_writable_size(stream_);
                if (writable != static_cast<size_t>(-1)) taken = std::min(bytes, writable);
                if (taken > 0 &&
                    pa_stream_write(stream_, data, taken, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                    taken = 0;
                }
                if (taken > 0) arm_tail_timer();
            }
        }
        dropped_ += bytes - taken;
        return taken;
    }

    void set_feeder(Feeder feeder) override {
        Loop::Guard guard(*loop_);
        feeder_ = std::move(feeder);
    }

    void refill() override {
        Loop::Guard guard(*loop_);
        feed();
    }

    bool play() override {
        Loop::Guard guard(*loop_);
        if (!cork(false)) return false;
        arm_tail_timer();
        return true;
    }

    void pause() override {
        Loop::Guard guard(*loop_);
        cork(true);
    }

    uint32_t buffer_bytes() const override { return options_.buffer_bytes; }
    uint64_t dropped_bytes() const override { return dropped_; }

private:
    static uint32_t start_bytes_of(const PlaybackOptions& options) {
        const uint32_t frame = options.format.block_align();
        const uint64_t wanted =
            uint64_t{options.format.bytes_per_second()} * kPlaybackStartMs / 1000;
        const uint64_t bytes = std::min<uint64_t>(wanted, options.buffer_bytes / 2) / frame * frame;
        return static_cast<uint32_t>(std::max<uint64_t>(bytes, frame));
    }

    // Everything below runs under the loop's lock (callbacks run with it).
    bool ready() const {
        return stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY;
    }

    bool cork(bool paused) {
        if (!ready()) return false;
        pa_operation* op = pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr);
        if (op == nullptr) return false;
        pa_operation_unref(op);
        corked_ = paused;
        return true;
    }

    // Hands the feeder's sound to the free part of the ring.
    void feed() {
        if (!feeder_ || !ready()) return;
        bool fed = false;
        for (;;) {
            size_t room = pa_stream_writable_size(stream_);
            if (room == 0 || room == static_cast<size_t>(-1)) break;
            void* buffer = nullptr;
            if (pa_stream_begin_write(stream_, &buffer, &room) < 0 || buffer == nullptr) break;
            const size_t n = std::min(feeder_(static_cast<uint8_t*>(buffer), room), room);
            if (n == 0) {
                pa_stream_cancel_write(stream_);
                break;
            }
            if (pa_stream_write(stream_, buffer, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
            fed = true;
            if (n < room) break;
        }
        if (fed) arm_tail_timer();
    }

    // A stream that waits for its start level while sound is there plays
    // that sound after the time the start level lasts: the end of a stream
    // (shorter than the level) is heard too.
    void arm_tail_timer() {
        if (!waiting_start_ || corked_ || tail_timer_ != nullptr || loop_->context == nullptr)
            return;
        const pa_usec_t after = pa_usec_t{kPlaybackStartMs} * PA_USEC_PER_MSEC;
        tail_timer_ = pa_context_rttime_new(loop_->context, pa_rtclock_now() + after,
                                            &PulsePlayback::on_tail_timer, this);
    }

    void drop_tail_timer() {
        if (tail_timer_ == nullptr) return;
        pa_threaded_mainloop_get_api(loop_->mainloop)->time_free(tail_timer_);
        tail_timer_ = nullptr;
    }

    static void on_room(pa_stream*, size_t, void* user) {
        static_cast<PulsePlayback*>(user)->feed();
    }

    static void on_underflow(pa_stream*, void* user) {
        static_cast<PulsePlayback*>(user)->waiting_start_ = true;
    }

    static void on_started(pa_stream*, void* user) {
        auto* self = static_cast<PulsePlayback*>(user);
        self->waiting_start_ = false;
        self->drop_tail_timer();
    }

    static void on_tail_timer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
        auto* self = static_cast<PulsePlayback*>(user);
        self->drop_tail_timer();
        if (!self->waiting_start_ || self->corked_ || !self->ready()) return;
        pa_operation* op = pa_stream_trigger(self->stream_, nullptr, nullptr);
        if (op != nullptr) pa_operation_unref(op);
        // Played from here; running empty again makes it wait again.
        self->waiting_start_ = false;
    }

    std::shared_ptr<Loop> loop_;
    const PlaybackOptions options_;
    const uint32_t start_bytes_;
    pa_stream* stream_ = nullptr;  // under the loop's lock, as are the members below
    Feeder feeder_;
    bool corked_ = true;
    bool waiting_start_ = true;  // not started yet, or ran empty since
    pa_time_event* tail_timer_ = nullptr;
    uint64_t dropped_ = 0;
};

}  // namespace

PulseSoundBackend::PulseSoundBackend(PulseOptions options) : options_(std::move(options)) {
    running_loop();
}

PulseSoundBackend::~PulseSoundBackend() = default;

std::shared_ptr<PulseSoundBackend::Loop> PulseSoundBackend::running_loop() {
    std::lock_guard lock(mutex_);
    if (loop_ == nullptr) {
        // A loop whose thread was refused is not kept: the next open makes
        // another.
        auto loop = std::make_shared<Loop>(options_);
        if (!loop->running()) return nullptr;
        loop_ = std::move(loop);
    }
    return loop_;
}

std::unique_ptr<CaptureStream> PulseSoundBackend::open_capture(const CaptureOptions& options) {
    if (!format_supported(options.format) || options.block_bytes == 0 || options.ring_blocks == 0 ||
        options.block_bytes % options.format.block_align() != 0) {
        return nullptr;
    }
    const std::shared_ptr<Loop> loop = running_loop();
    if (loop == nullptr) return nullptr;
    {
        Loop::Guard guard(*loop);
        if (!loop->ensure_context()) return nullptr;
    }
    return std::make_unique<PulseCapture>(loop, options);
}

std::unique_ptr<PlaybackStream> PulseSoundBackend::open_playback(const PlaybackOptions& options) {
    if (!format_supported(options.format) || options.buffer_bytes == 0) return nullptr;
    const std::shared_ptr<Loop> loop = running_loop();
    if (loop == nullptr) return nullptr;
    auto stream = std::make_unique<PulsePlayback>(loop, options);
    bool connected = false;
    {
        Loop::Guard guard(*loop);
        connected = loop->ensure_context() && stream->connect();
    }
    // A refused stream is destroyed outside the lock (its destructor takes it).
    if (!connected) return nullptr;
    return stream;
}

}  // namespace platform::sound
