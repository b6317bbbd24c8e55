// Doubles for the media channel tests: a device owner that counts what the
// channel asks of it, a scripted frame source in place of the link library,
// synthetic H.264 frames, and what our MP4 reader finds in a recording.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "veltro/media/channel/p2p_media_channel.h"

namespace channel_test {

class FakeOwner final : public veltro::MediaChannelOwner {
public:
    std::recursive_mutex& DeviceLock() override { return lock; }
    void SetAwaitingFrames(bool on) override { awaiting = on; }
    bool AudioOn() const override { return audio_on.load(); }
    // Counted once the loop has run, so a test that waits for the count
    // sees everything the loop did.
    void ReconnectLoop() override {
        if (on_reconnect) on_reconnect();
        ++reconnects;
    }
    void RecordingEnded() override { ++recordings_ended; }

    std::recursive_mutex lock;
    std::atomic<bool> awaiting{false};
    std::atomic<bool> audio_on{false};
    std::atomic<int> reconnects{0};
    std::atomic<int> recordings_ended{0};
    std::function<void()> on_reconnect;
};

// One frame as the link hands it out.
struct LinkFrame {
    int frame_type = veltro::kFrameTypeVideo;
    uint32_t info = 0;  // timestamp
    std::vector<uint8_t> data;
};

// Frames queued per media channel. GetFrame waits up to its time-out for a
// frame, as the link library does, unless the source is set to answer at
// once (then thousands of empty polls take no time). `script`, when set,
// decides each take of media channel 0 by its number (from 1): a frame or
// nothing.
class FakeFrameSource final : public veltro::P2pFrameSource {
public:
    explicit FakeFrameSource(bool answer_at_once = false) : at_once_(answer_at_once) {}

    void Push(int media_channel, LinkFrame frame);
    int GetFrame(int media_channel, P2pFrameInfo* info, uint32_t timeout_ms) override;
    int ReleaseFrame(int media_channel, const P2pFrameInfo* info) override;

    // Takes of media channel 0 so far, and frames released per channel.
    uint64_t Takes() const { return takes_.load(); }
    uint64_t Released(int media_channel) const;
    // Frames still queued on a channel.
    size_t Queued(int media_channel) const;
    // While held, takes of media channel 0 wait at their start until let
    // go: a pump caught inside the link's call.
    void HoldTakes(bool hold);
    int HeldTakes() const;

    std::function<bool(uint64_t take, LinkFrame* frame)> script;

private:
    static constexpr int kChannels = 4;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<LinkFrame> queues_[kChannels];
    LinkFrame taken_[kChannels];
    bool outstanding_[kChannels] = {};
    uint64_t released_[kChannels] = {};
    std::atomic<uint64_t> takes_{0};
    bool hold_ = false;
    int held_ = 0;
    const bool at_once_;
};

// Synthetic Annex-B frames: a key frame is SPS + PPS + IDR. The slice ends
// with `tag` and `extra` more bytes of it (so frames can be made large and
// told apart); `tag` is never zero.
std::vector<uint8_t> KeyFrame(uint32_t extra = 0, uint8_t tag = 0x11);
std::vector<uint8_t> PFrame(uint32_t extra = 0, uint8_t tag = 0x11);
// An IDR slice alone (no parameter sets).
std::vector<uint8_t> IdrOnlyFrame();
// An access unit delimiter, then SPS + PPS + IDR.
std::vector<uint8_t> AudKeyFrame();

// The samples of a recording as our reader gives them back.
struct Sample {
    uint32_t codec = 0;
    uint32_t timestamp_ms = 0;
    bool key = false;
    std::vector<uint8_t> data;
};
// Empty when the file cannot be read (a recording that never started).
std::vector<Sample> ReadRecording(const std::string& path);
std::vector<Sample> VideoSamples(const std::vector<Sample>& samples);

}  // namespace channel_test
