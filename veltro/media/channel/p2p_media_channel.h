// CP2pMediaChannel: the media channel of a P2P device (or of a device-side
// playback session), fed from the link library's media channels.
//
// Live pump (`VideoFramePump`): video from media channel 0 into the ring and
// the recording, and, while the device's sound is on, sound from media
// channel 1 into the recording and the sink. More than 10000 empty polls in
// a row (about 100 s without video; see SetSilenceLimit) end the pump: it
// clears its run flag,
// marks the device as awaiting frames and runs the device's reconnect loop
// on its own thread (a reconnect that succeeds starts a new live pump).
// Playback pump (`PlaybackFramePump`): video from media channel 2, sound of
// channel 3 taken and given back unused; it waits while paused, never
// reconnects. The second and spare pumps do nothing (no thread).
//
// The frames come through a frame source: the link library's functions on
// the channel's connection, or a source a test hands in.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "halvex/kvp2p.h"
#include "veltro/media/channel/media_channel.h"
#include "veltro/media/channel/media_sink.h"

namespace veltro {

// Media channels of the link that the pumps read.
inline constexpr int kLiveVideoMediaChannel = 0;
inline constexpr int kLiveSoundMediaChannel = 1;
inline constexpr int kPlaybackVideoMediaChannel = 2;
inline constexpr int kPlaybackSoundMediaChannel = 3;
// Each take from a media channel waits at most this long.
inline constexpr uint32_t kPumpPollMs = 10;
// The live pump hands over to the reconnect loop after more empty polls in a
// row than this.
inline constexpr uint32_t kMaxEmptyPolls = 10000;
// A paused playback pump looks for the resume flag this often.
inline constexpr uint32_t kPausedPollMs = 1000;
// The link's frame type of H.264 video.
inline constexpr int kFrameTypeVideo = 1;
// Sound pre-buffer of the sink, in frames.
inline constexpr uint32_t kP2pSinkPrebufferFrames = 3;

// Where the pumps take frames from. Contract as KVP2pConnGetFrame /
// KVP2pConnReleaseFrame: GetFrame gives 1 and a frame (valid until it is
// released) or 0 after waiting up to `timeout_ms`; one pump thread reads a
// given media channel.
class P2pFrameSource {
public:
    virtual ~P2pFrameSource() = default;
    virtual int GetFrame(int media_channel, P2pFrameInfo* info, uint32_t timeout_ms) = 0;
    virtual int ReleaseFrame(int media_channel, const P2pFrameInfo* info) = 0;
};

class CP2pMediaChannel : public CMediaChannel {
public:
    explicit CP2pMediaChannel(MediaChannelOwner* owner = nullptr);
    ~CP2pMediaChannel() override;

    CMediaSink* GetMediaSink() override { return &sink_; }

    // The link's connection (the device hands it over when live video or
    // playback starts; it stays the device's).
    void SetConnection(P2pConnection* connection) { connection_ = connection; }
    P2pConnection* Connection() const { return connection_; }
    // A source other than the link library (tests); null: the link library.
    // Set before the pumps start.
    void SetFrameSource(P2pFrameSource* source) { source_override_ = source; }

    void SetLive(bool live) { live_ = live; }
    bool IsLive() const { return live_; }
    // Pause: the playback pump stops taking frames. Resume: it goes on at
    // its next look (within kPausedPollMs).
    void SetPaused(bool paused) {
        if (paused) resume_ = false;
        paused_ = paused;
    }
    bool IsPaused() const { return paused_; }
    void Resume() { resume_ = true; }
    void SetTalkMark(bool on) { talk_mark_ = on; }
    bool TalkMark() const { return talk_mark_; }

    // The recording's sound, then the sink plays it with the frame's codec.
    void PutAudio(uint32_t codec, const uint8_t* data, uint32_t length,
                  uint32_t timestamp) override;

    // Empty polls in a row of the live pump.
    uint32_t EmptyPolls() const { return empty_polls_.load(); }

    // When the live pump takes its stream for lost: after more than
    // `max_empty_polls` empty polls in a row of `poll_ms` each. Tests
    // shorten it; a running pump sees a change at its next poll.
    struct SilenceLimit {
        uint32_t max_empty_polls = kMaxEmptyPolls;
        uint32_t poll_ms = kPumpPollMs;
    };
    void SetSilenceLimit(SilenceLimit limit) {
        max_empty_polls_ = limit.max_empty_polls;
        live_poll_ms_ = limit.poll_ms;
    }

protected:
    void LivePumpProc() override { VideoFramePump(); }
    void SecondPumpProc() override {}
    void PlaybackPumpProc() override { PlaybackFramePump(); }
    void SparePumpProc() override {}
    bool HasSecondPump() const override { return false; }

private:
    class LinkFrameSource;

    void VideoFramePump();
    void PlaybackFramePump();
    // Takes one frame of `media_channel`: video frames are queued under the
    // device lock. True when a frame came.
    bool PumpVideo(P2pFrameSource& source, int media_channel, bool live, uint32_t poll_ms);
    void PumpLiveSound(P2pFrameSource& source, uint32_t poll_ms);

    std::unique_ptr<LinkFrameSource> link_source_;
    P2pFrameSource* source_override_ = nullptr;
    P2pFrameSource& Source();

    std::atomic<P2pConnection*> connection_{nullptr};
    std::atomic<bool> live_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> resume_{false};
    std::atomic<bool> talk_mark_{false};
    std::atomic<uint32_t> empty_polls_{0};
    std::atomic<uint32_t> max_empty_polls_{kMaxEmptyPolls};
    std::atomic<uint32_t> live_poll_ms_{kPumpPollMs};
    CMediaSink sink_;
};

}  // namespace veltro
