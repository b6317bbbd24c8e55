// CP2pPlayback: one of the device's recordings played over the device's
// connection, on media channels 2 (video) and 3 (sound, taken and dropped).
#include "veltro/device/p2p/p2p_device.h"
#include "veltro/device/p2p/p2p_payloads.h"
#include "veltro/media/channel/p2p_media_channel.h"

namespace veltro {

namespace {
// Folds every failure of Pause and Resume into one code; the methods below them use MapLinkResult
// instead.
int32_t playback_result(int32_t r) {
    return r == 0 ? 0 : kPlaybackFailed;
}
}  // namespace

// The connection is read once, here, and never fetched again. The playback must therefore be
// stopped before the device lets go of that connection.
CP2pPlayback::CP2pPlayback(CP2pDeviceBase& device, std::unique_ptr<CP2pMediaChannel> channel)
    : channel_(std::move(channel)), conn_(device.connection()) {}

// Stop has to come first, as it needs the channel to end the pump and the decoder.
CP2pPlayback::~CP2pPlayback() {
    Stop();
    channel_.reset();
}

// While playing, only a new request is sent over the channels and pump already running, and the
// link library's own result is returned. Otherwise the whole chain is built, and a failure at any
// checked step takes down what was set up before it.
int32_t CP2pPlayback::Play(const CmdPlayBackReq& request) {
    std::lock_guard lock(lock_);
    if (playing_) {
        request_ = request;
        return KVP2pPlayBackVideo(conn_, &request_);
    }
    if (conn_ == nullptr || !channel_) return kPlaybackFailed;
    // Both channels are opened before the command, so their rings are there when the recording
    // starts to arrive.
    KVP2pConnOpenChannel(conn_, KVP2P_MEDIA_CHANNEL, kPlaybackVideoChannel, kLiveVideoRingBytes,
                         kLiveVideoRecordBytes);
    KVP2pConnOpenChannel(conn_, KVP2P_MEDIA_CHANNEL, kPlaybackSoundChannel, kSoundRingBytes,
                         kSoundRecordBytes);
    if (KVP2pPlayBackVideo(conn_, &request) != 0) {
        // Left open, the next Play could not open them again.
        KVP2pConnCloseChannel(conn_, KVP2P_MEDIA_CHANNEL, kPlaybackVideoChannel);
        KVP2pConnCloseChannel(conn_, KVP2P_MEDIA_CHANNEL, kPlaybackSoundChannel);
        return kPlaybackFailed;
    }
    // Set before the pump starts. The pause mark is cleared because Stop leaves it as it was, so a
    // recording stopped while paused would otherwise hand it on to the next.
    channel_->SetConnection(conn_);
    channel_->SetLive(false);
    channel_->SetPaused(false);
    CMediaSink* sink = channel_->GetMediaSink();
    // Without its pump or its decoder nothing of the recording is shown: a
    // start refused either thread fails, and the device ends what it began.
    if (!channel_->StartPlaybackPump() || (sink && !sink->AttachDecoder())) {
        if (sink) sink->StopDecoding();
        channel_->StopPlaybackPump();
        KVP2pTerminatePlayBack(conn_, &request);
        KVP2pConnCloseChannel(conn_, KVP2P_MEDIA_CHANNEL, kPlaybackVideoChannel);
        KVP2pConnCloseChannel(conn_, KVP2P_MEDIA_CHANNEL, kPlaybackSoundChannel);
        return kPlaybackFailed;
    }
    // Without a sound device the recording plays silent.
    if (sink) sink->StartSound();
    // Kept for Stop and SelectTime, which send the request again. playing_ is set last, so it is
    // true only once everything is running.
    request_ = request;
    playing_ = true;
    return 0;
}

// Does nothing unless a recording is playing, so it may be called twice, as happens when the
// destructor follows an explicit stop.
void CP2pPlayback::Stop() {
    std::lock_guard lock(lock_);
    if (!playing_ || !channel_) return;
    if (CMediaSink* sink = channel_->GetMediaSink()) {
        sink->StopSound();
        sink->StopDecoding();
    }
    // The pump ends before the channels close, so it is not left reading from a closed one.
    channel_->StopPlaybackPump();
    KVP2pTerminatePlayBack(conn_, &request_);
    KVP2pConnCloseChannel(conn_, KVP2P_MEDIA_CHANNEL, kPlaybackVideoChannel);
    KVP2pConnCloseChannel(conn_, KVP2P_MEDIA_CHANNEL, kPlaybackSoundChannel);
    playing_ = false;
}

// The device is asked first, with type 0, and the channel is marked paused only if it agrees;
// after a refusal both sides play on.
int32_t CP2pPlayback::Pause() {
    std::lock_guard lock(lock_);
    if (conn_ == nullptr || !channel_) return kPlaybackFailed;
    EnumVideoType type = 0;
    const int32_t r = KVP2pPauseOrRePlayVideo(conn_, &type);
    if (r == 0) channel_->SetPaused(true);
    return playback_result(r);
}

// The mirror of Pause, with type 1: the channel goes on only after the device has accepted.
int32_t CP2pPlayback::Resume() {
    std::lock_guard lock(lock_);
    if (conn_ == nullptr || !channel_) return kPlaybackFailed;
    EnumVideoType type = 1;
    const int32_t r = KVP2pPauseOrRePlayVideo(conn_, &type);
    if (r == 0) channel_->Resume();
    return playback_result(r);
}

// The seconds are turned into local calendar time, so the place found depends on this machine's
// time zone.
int32_t CP2pPlayback::LocateTime(int64_t time) {
    std::lock_guard lock(lock_);
    if (conn_ == nullptr) return kPlaybackFailed;
    const kcs_datetime at = LocalDatetime(static_cast<std::time_t>(time));
    return MapLinkResult(KVP2pCmdLocateAndPlay(conn_, &at));
}

// The rate is passed on without a range check.
int32_t CP2pPlayback::SetRate(int32_t rate) {
    std::lock_guard lock(lock_);
    if (conn_ == nullptr) return kPlaybackFailed;
    EnumRateTimes value = rate;
    return MapLinkResult(KVP2pSetPlayRate(conn_, &value));
}

// Works on a copy, so request_ still matches the recording when Stop sends it to end playback.
int32_t CP2pPlayback::SelectTime(int64_t time) {
    std::lock_guard lock(lock_);
    if (conn_ == nullptr) return kPlaybackFailed;
    // The time goes into the request's fifth word for this call only.
    CmdPlayBackReq request = request_;
    request.duration = static_cast<int32_t>(time);
    return MapLinkResult(KVP2pPlayBackSelectTime(conn_, &request));
}

// Sends nothing to the device: the media channel does the recording.
int32_t CP2pPlayback::StartRecord(const std::string& path) {
    std::lock_guard lock(lock_);
    return channel_ ? channel_->MediaChannelStartRecord(path, false) : 0;
}

void CP2pPlayback::StopRecord() {
    std::lock_guard lock(lock_);
    if (channel_) channel_->StopRecord();
}

// Takes no lock, unlike the methods above: channel_ is set by the constructor and reset only by
// the destructor. The pointer must not be kept beyond this object's life.
CMediaSink* CP2pPlayback::GetMediaSink() {
    return channel_ ? channel_->GetMediaSink() : nullptr;
}

}  // namespace veltro
