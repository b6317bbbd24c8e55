// The device object: construction, connect and close, live video and sound,
// recording, and the connect and close notices.
#include <algorithm>
#include <utility>

#include "common/talk/talkback.h"
#include "veltro/device/p2p/p2p_device.h"
#include "veltro/device/p2p/p2p_payloads.h"
#include "veltro/device/p2p/p2p_talk_target.h"
#include "veltro/media/channel/p2p_media_channel.h"

namespace veltro {

namespace {

std::mutex& listener_mutex() {
    static std::mutex m;
    return m;
}

DeviceNoticeListener& listener() {
    static DeviceNoticeListener l;
    return l;
}

std::string cut(std::string_view text, size_t width) {
    return std::string(text.substr(0, std::min(text.size(), width)));
}

// Link results that Connect hands back unmapped, so the host can tell them
// apart: 7 and 10 (refused by the device), 105 (no road to it).
bool is_raw_connect_result(int32_t r) {
    return r == 7 || r == 10 || r == 105;
}

}  // namespace

void SetDeviceNoticeListener(DeviceNoticeListener l) {
    std::lock_guard lock(listener_mutex());
    listener() = std::move(l);
}

CP2pDeviceBase::CP2pDeviceBase(std::string_view server_host, std::string_view device_id,
                               std::string_view user, std::string_view password,
                               std::unique_ptr<CP2pMediaChannel> channel)
    : server_host_(cut(server_host, kServerHostBytes)),
      device_id_(cut(device_id, kDeviceIdBytes)),
      user_(cut(user, kUserBytes)),
      password_(cut(password, kPasswordBytes)),
      talk_target_(std::make_unique<P2pTalkTarget>()),
      channel_(std::move(channel)) {
    if (channel_) channel_->SetOwner(this);
    talk_target_->SetCodec(2);
}

CP2pDeviceBase::~CP2pDeviceBase() {
    Close();
    // The channel's pumps end before the parts of the device they use.
    channel_.reset();
    std::fill(password_.begin(), password_.end(), '\0');
}

void CP2pDeviceBase::Notify(int32_t notice) {
    DeviceNoticeListener l;
    {
        std::lock_guard lock(listener_mutex());
        l = listener();
    }
    if (l) l(notice, this);
}

// ---- Connect and close -------------------------------------------------------

int32_t CP2pDeviceBase::Connect() {
    reconnect_cancel_ = false;
    std::lock_guard lock(op_lock_);
    return ConnectLocked(ChooseLinkType(device_id_));
}

int32_t CP2pDeviceBase::ConnectForSettings() {
    reconnect_cancel_ = false;
    std::lock_guard lock(op_lock_);
    return ConnectLocked(ChooseSettingsLinkType(device_id_));
}

int32_t CP2pDeviceBase::ConnectLocked(const LinkChoice& choice) {
    // A second connect would lose the first connection.
    if (conn_.load() != nullptr) return 0;
    flags_ = kFlagConnecting;
    Notify(kNoticeConnecting);
    P2pConnection* conn = nullptr;
    const int32_t r = KVP2pConnCreate(server_host_.c_str(), choice.serial.c_str(), user_.c_str(),
                                      password_.c_str(), &conn, choice.link_type);
    if (r != 0 || conn == nullptr) {
        flags_ = 0;
        if (r == 0) return MapLinkResult(-1);
        return is_raw_connect_result(r) ? r : MapLinkResult(r);
    }
    KVP2pConnInfo info{};
    KVP2pConnGetInfo(conn, &info);
    uint32_t kind = 0;
    if (info.link_mode >= KVP2P_LINK_LAN && info.link_mode <= KVP2P_LINK_TCP)
        kind = static_cast<uint32_t>(info.link_mode);
    conn_ = conn;
    flags_ = (kind << kFlagLinkKindShift) | kFlagConnected;
    Notify(kNoticeConnected);
    return 0;
}

void CP2pDeviceBase::Close() {
    // The reconnect loop runs on the live pump: end it and the pump first,
    // holding no lock of the device (the pump takes them).
    CancelReconnect();
    if (channel_) channel_->StopLivePump();
    std::lock_guard lock(op_lock_);
    CloseLocked(CloseMode::kHost);
}

void CP2pDeviceBase::CloseLocked(CloseMode mode) {
    P2pConnection* conn = conn_.load();
    if (conn == nullptr) return;
    StopRecordLocked();
    StopTalkLocked();
    StopLiveAudioLocked();
    if (mode == CloseMode::kHost) {
        StopLiveVideoLocked();
    } else {
        // On the pump's own thread the pump has ended its loop already;
        // the link's channels go with the connection.
        BeforeLiveVideoStops();
    }
    if (channel_) channel_->SetConnection(nullptr);
    {
        std::lock_guard frames(frame_lock_);
        conn_ = nullptr;
    }
    KVP2pConnDestroy(conn);
    Notify(kNoticeClosed);
    flags_ = 0;
}

// ---- Live video ----------------------------------------------------------------

int32_t CP2pDeviceBase::StartLiveVideo() {
    reconnect_cancel_ = false;
    std::lock_guard lock(op_lock_);
    return StartLiveVideoLocked();
}

int32_t CP2pDeviceBase::StartLiveVideoLocked() {
    P2pConnection* conn = conn_.load();
    if (conn == nullptr || !channel_) return kNoConnection;
    if (channel_->LivePumpRunning()) return 0;
    if (given_up_.exchange(false)) return kReconnectGaveUp;

    starting_ = true;
    channel_->SetTalkMark(false);
    const CmdStartVideoReq req =
        BuildStartVideoReq(stream_selector_.load(), stream_word_.load(), video_channel_.load());
    awaiting_frames_ = true;
    KVP2pConnOpenChannel(conn, KVP2P_MEDIA_CHANNEL, kLiveVideoChannel, kLiveVideoRingBytes,
                         kLiveVideoRecordBytes);
    const int32_t r = KVP2pCmdStartLiveVideo(conn, &req);
    if (r != 0) {
        KVP2pConnCloseChannel(conn, KVP2P_MEDIA_CHANNEL, kLiveVideoChannel);
        awaiting_frames_ = false;
        starting_ = false;
        return r;
    }
    starting_ = false;
    channel_->SetConnection(conn);
    channel_->SetLive(true);
    channel_->SetPaused(false);
    // Without its pump nothing reads the stream, without its decoder
    // nothing shows it: a start that was refused either thread fails.
    if (!channel_->StartLivePump() || !channel_->StartSecondPump() || !AfterLiveVideoStarted()) {
        UndoLiveVideoStartLocked(conn);
        return kLiveThreadRefused;
    }
    live_wanted_ = true;
    flags_ |= kFlagLiveVideo;
    return 0;
}

void CP2pDeviceBase::UndoLiveVideoStartLocked(P2pConnection* conn) {
    BeforeLiveVideoStops();
    KVP2pCmdStopLiveVideo(conn);
    // The pumps end before the link's channel goes, as in a stop.
    channel_->StopLivePump();
    channel_->StopSecondPump();
    {
        std::lock_guard frames(frame_lock_);
        KVP2pConnCloseChannel(conn, KVP2P_MEDIA_CHANNEL, kLiveVideoChannel);
    }
    awaiting_frames_ = false;
}

void CP2pDeviceBase::StopLiveVideo() {
    CancelReconnect();
    std::lock_guard lock(op_lock_);
    StopLiveVideoLocked();
}

void CP2pDeviceBase::StopLiveVideoLocked() {
    P2pConnection* conn = conn_.load();
    if (conn == nullptr || !channel_) return;
    if (!channel_->LivePumpRunning() && (flags_.load() & kFlagLiveVideo) == 0) return;
    BeforeLiveVideoStops();
    KVP2pCmdStopLiveVideo(conn);
    // The pump ends before the link's channel goes: a frame it holds points
    // into that channel's queue.
    CancelReconnect();
    channel_->StopLivePump();
    {
        std::lock_guard frames(frame_lock_);
        KVP2pConnCloseChannel(conn, KVP2P_MEDIA_CHANNEL, kLiveVideoChannel);
    }
    live_wanted_ = false;
    flags_ &= ~uint32_t{kFlagLiveVideo};
}

bool CP2pDeviceBase::WaitWhileStreaming() {
    while (channel_ && live_wanted_.load() && channel_->LivePumpRunning()) {
        if (!PauseUnlessCancelled(timings_.retry_pause_ms)) break;
    }
    return false;
}

// ---- Live sound ----------------------------------------------------------------

int32_t CP2pDeviceBase::StartLiveAudio() {
    std::lock_guard lock(op_lock_);
    return StartLiveAudioLocked();
}

int32_t CP2pDeviceBase::StartLiveAudioLocked() {
    P2pConnection* conn = conn_.load();
    if (conn == nullptr) return kNoConnection;
    BeforeLiveAudioStarts();
    // Opening it again is harmless: the link refuses a second open.
    KVP2pConnOpenChannel(conn, KVP2P_MEDIA_CHANNEL, kLiveSoundChannel, kSoundRingBytes,
                         kSoundRecordBytes);
    const CmdStartAudioReq req = BuildStartAudioReq();
    const int32_t r = KVP2pCmdStartLiveAudio(conn, &req);
    if (r != 0) {
        AfterLiveAudioStopped();
        return MapLinkResult(r);
    }
    audio_on_ = true;
    flags_ |= kFlagLiveSound;
    return 0;
}

void CP2pDeviceBase::StopLiveAudio() {
    std::lock_guard lock(op_lock_);
    StopLiveAudioLocked();
}

void CP2pDeviceBase::StopLiveAudioLocked() {
    P2pConnection* conn = conn_.load();
    if (conn == nullptr || !audio_on_.load()) return;
    KVP2pCmdStopLiveAudio(conn);
    audio_on_ = false;
    // A running live pump may hold a sound frame it took just before the
    // switch went off, and that frame lives in the link's channel: the
    // channel then stays open (the device sends nothing more into it) and
    // goes with the connection.
    if (!channel_ || !channel_->LivePumpRunning())
        KVP2pConnCloseChannel(conn, KVP2P_MEDIA_CHANNEL, kLiveSoundChannel);
    flags_ &= ~uint32_t{kFlagLiveSound};
    AfterLiveAudioStopped();
}

// ---- Recording -----------------------------------------------------------------

int32_t CP2pDeviceBase::StartRecord(const std::string& path, bool pre_record) {
    std::lock_guard lock(op_lock_);
    if (!channel_ || channel_->MediaChannelStartRecord(path, pre_record) == 0) return 0;
    if (!pre_record) {
        if (P2pConnection* conn = conn_.load()) {
            const kcs_chnvideo req{0, 0};
            KVP2pCmdRequestIFrame(conn, &req);
        }
    }
    flags_ |= kFlagRecording;
    return 1;
}

void CP2pDeviceBase::StopRecord() {
    std::lock_guard lock(op_lock_);
    StopRecordLocked();
}

void CP2pDeviceBase::StopRecordLocked() {
    if (channel_) channel_->StopRecord();
    flags_ &= ~uint32_t{kFlagRecording};
}

void CP2pDeviceBase::RecordingEnded() {
    flags_ &= ~uint32_t{kFlagRecording};
}

CMediaSink* CP2pDeviceBase::GetMediaSink() {
    return channel_ ? channel_->GetMediaSink() : nullptr;
}

}  // namespace veltro
