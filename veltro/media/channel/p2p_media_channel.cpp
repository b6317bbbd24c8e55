// The P2P channel's pumps over the link library's media channels.
#include "veltro/media/channel/p2p_media_channel.h"

#include "platform/base/clock.h"

namespace veltro {

// The link library on the channel's connection. A take that comes back at
// once without a frame (no connection, channel closed, link ended) waits out
// the rest of the poll time, so a pump on a dead link does not spin and its
// empty polls keep counting time.
class CP2pMediaChannel::LinkFrameSource final : public P2pFrameSource {
public:
    explicit LinkFrameSource(const CP2pMediaChannel& channel) : channel_(channel) {}

    int GetFrame(int media_channel, P2pFrameInfo* info, uint32_t timeout_ms) override {
        const uint32_t start = platform::tick_ms();
        P2pConnection* connection = channel_.Connection();
        const int rc =
            connection ? KVP2pConnGetFrame(connection, media_channel, info, timeout_ms) : 0;
        if (rc != 1) {
            const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
            if (spent < timeout_ms) platform::sleep_ms(timeout_ms - spent);
        }
        return rc;
    }

    int ReleaseFrame(int media_channel, const P2pFrameInfo* info) override {
        P2pConnection* connection = channel_.Connection();
        return connection ? KVP2pConnReleaseFrame(connection, media_channel, info) : 0;
    }

private:
    const CP2pMediaChannel& channel_;
};

CP2pMediaChannel::CP2pMediaChannel(MediaChannelOwner* owner)
    : CMediaChannel(owner),
      link_source_(std::make_unique<LinkFrameSource>(*this)),
      sink_(&Ring(), kSinkDefaultSoundCodec, kP2pSinkPrebufferFrames) {}

CP2pMediaChannel::~CP2pMediaChannel() {
    // The pumps run this object's procedures: they end before it goes.
    StopAllPumps();
    StopRecord();
}

P2pFrameSource& CP2pMediaChannel::Source() {
    return source_override_ ? *source_override_ : *link_source_;
}

void CP2pMediaChannel::PutAudio(uint32_t codec, const uint8_t* data, uint32_t length,
                                uint32_t timestamp) {
    CMediaChannel::PutAudio(codec, data, length, timestamp);
    sink_.SetSoundCodec(codec);
    sink_.PlaySound(data, length);
}

bool CP2pMediaChannel::PumpVideo(P2pFrameSource& source, int media_channel, bool live,
                                 uint32_t poll_ms) {
    P2pFrameInfo info{};
    if (source.GetFrame(media_channel, &info, poll_ms) != 1) return false;
    std::lock_guard<std::recursive_mutex> lock(DeviceLock());
    if (live && Owner()) Owner()->SetAwaitingFrames(false);
    if (info.frame_type == kFrameTypeVideo && info.data && info.length > 0)
        QueueVideoFrame(info.data, static_cast<uint32_t>(info.length),
                        static_cast<uint32_t>(info.info));
    source.ReleaseFrame(media_channel, &info);
    return true;
}

void CP2pMediaChannel::PumpLiveSound(P2pFrameSource& source, uint32_t poll_ms) {
    P2pFrameInfo info{};
    if (source.GetFrame(kLiveSoundMediaChannel, &info, poll_ms) != 1) return;
    std::lock_guard<std::recursive_mutex> lock(DeviceLock());
    if (info.data && info.length > 0)
        PutAudio(static_cast<uint32_t>(info.frame_type), info.data,
                 static_cast<uint32_t>(info.length), static_cast<uint32_t>(info.info));
    source.ReleaseFrame(kLiveSoundMediaChannel, &info);
}

void CP2pMediaChannel::VideoFramePump() {
    P2pFrameSource& source = Source();
    empty_polls_ = 0;
    while (PumpRun(PumpId::kLive)) {
        const uint32_t poll_ms = live_poll_ms_.load();
        if (PumpVideo(source, kLiveVideoMediaChannel, true, poll_ms)) {
            empty_polls_ = 0;
        } else if (empty_polls_.fetch_add(1) + 1 > max_empty_polls_.load()) {
            // The stream is lost: the device tries to bring it back on this
            // thread; a reconnect that works starts a new live pump, and
            // this one ends here whatever the flag says by then.
            ClearPumpRun(PumpId::kLive);
            if (MediaChannelOwner* owner = Owner()) {
                owner->SetAwaitingFrames(true);
                owner->ReconnectLoop();
            }
            return;
        }
        MediaChannelOwner* owner = Owner();
        if (owner && owner->AudioOn()) PumpLiveSound(source, poll_ms);
    }
}

void CP2pMediaChannel::PlaybackFramePump() {
    P2pFrameSource& source = Source();
    while (PumpRun(PumpId::kPlayback)) {
        if (paused_) {
            // Looks for the resume flag once a second, and for a stop
            // between the looks.
            for (uint32_t waited = 0;
                 waited < kPausedPollMs && PumpRun(PumpId::kPlayback) && !resume_.load();
                 waited += kPumpPollMs)
                platform::sleep_ms(kPumpPollMs);
            if (!resume_.exchange(false)) continue;
            paused_ = false;
        }
        PumpVideo(source, kPlaybackVideoMediaChannel, false, kPumpPollMs);
        // Playback sound is not played.
        P2pFrameInfo info{};
        if (source.GetFrame(kPlaybackSoundMediaChannel, &info, kPumpPollMs) == 1)
            source.ReleaseFrame(kPlaybackSoundMediaChannel, &info);
    }
}

}  // namespace veltro
