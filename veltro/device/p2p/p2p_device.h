// The video control's P2P device object: one device reached through the P2P
// link library (halvex/kvp2p.h). It owns the link's connection handle and
// turns every device operation of the control (live video and sound, talk,
// pan-tilt-zoom, the device's snapshot, local recording, the device's
// recordings, each settings read or write) into the link library's calls.
//
// Classes:
//   CDeviceInterface  the operations every device slot calls (abstract).
//   CP2pDeviceBase    the device object proper.
//   CP2pDevice        what the control creates: live video and sound also
//                     start and stop decoding, rendering and sound output.
//   CP2pPlayback      a session that plays one of the device's recordings
//                     over the device's connection, on a media channel of
//                     its own.
//
// Results: 0 success; the link library's result unchanged where an
// operation says "raw"; "mapped" results go through MapLinkResult (2002 to
// 2024). kNoConnection (2018) when an operation needs a connection and there
// is none.
//
// Threads: operations are called from any host thread; each device
// serialises them with its operation lock. The media channel's frame pumps
// take the device lock (DeviceLock) around each frame they hand on; the
// reconnect loop runs on the live pump's thread and takes the operation
// lock only in a wait that a cancel ends, so StopLiveVideo, Close and the
// destructor cancel it and then join the pump. No operation waits on the
// GUI thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvex/kvp2p.h"
#include "veltro/media/channel/media_channel.h"

namespace platform::sound {
class SoundBackend;
}
namespace talk {
class CTalkback;
}

namespace veltro {

class CP2pMediaChannel;
class CMediaSink;
class P2pTalkTarget;

// ---- Results -------------------------------------------------------------

inline constexpr int32_t kNoConnection = 2018;
inline constexpr int32_t kPlaybackFailed = 2022;
// StartLiveVideo's one result after the reconnect worker gave up.
inline constexpr int32_t kReconnectGaveUp = 107;
// StartTalk: the device did not name a talk codec we can encode.
inline constexpr int32_t kTalkCodecRefused = 111;
// StartLiveVideo: the system refused a thread the stream needs (its pump or
// its decoder). Nothing of the start is left behind; the device stays
// connected and a later start tries again.
inline constexpr int32_t kLiveThreadRefused = -1;

// The control's result for a result of the link library: 0 -> 0; 1, 6 ->
// 2005; 2, 4 -> 2017; 3, 9 -> 2009; 7 -> 2011; 8 -> 2012; 10 -> 2004;
// 13 -> 2022; 14 -> 2019; 15 -> 2006; 101 -> 2010; 103 -> 2008;
// 104 -> 2002; 105 -> 2015; any other -> 2024.
int32_t MapLinkResult(int32_t link_result);

// ---- Link choice -----------------------------------------------------------

// What a device identifier asks for: the serial number to look up and the
// link type of KVP2pConnCreate.
struct LinkChoice {
    std::string serial;
    int32_t link_type = KVP2P_LINK_TYPE_UDP_OR_TCP;
    friend bool operator==(const LinkChoice&, const LinkChoice&) = default;
};

// A prefix counts only on an identifier longer than this.
inline constexpr size_t kLinkPrefixMinLength = 9;

// The live connection: "Local" + serial -> LAN (0); "Relay" + serial -> TCP
// only (11); anything else unchanged with UDP hole punching and TCP as
// fallback (1).
LinkChoice ChooseLinkType(std::string_view device_id);
// The settings connection: "Local" + serial -> LAN (0); anything else
// unchanged with TCP only (11).
LinkChoice ChooseSettingsLinkType(std::string_view device_id);

// ---- State flags -------------------------------------------------------------

enum DeviceFlag : uint32_t {
    kFlagConnecting = 0x1,  // the whole word is replaced when the connect ends
    kFlagConnected = 0x2,
    kFlagLiveVideo = 0x10000,
    kFlagLiveSound = 0x20000,
    kFlagRecording = 0x40000,
    kFlagTalking = 0x80000,
};
// Bits 28 to 31: the link kind the connection reports (KVP2P_LINK_LAN 1,
// _UDP 2, _TCP 3).
inline constexpr uint32_t kFlagLinkKindShift = 28;
inline constexpr uint32_t LinkKindOfFlags(uint32_t flags) {
    return flags >> kFlagLinkKindShift;
}

// ---- Notifications -----------------------------------------------------------

enum DeviceNotice : int32_t {
    kNoticeConnecting = 501,
    kNoticeConnected = 502,
    kNoticeClosed = 503,
};

class CP2pDeviceBase;
// The process-wide listener of connect and close notices (none by default;
// the control registers none). It runs on the thread that connects or
// closes, and must not call back into that device.
using DeviceNoticeListener = std::function<void(int32_t notice, CP2pDeviceBase* device)>;
void SetDeviceNoticeListener(DeviceNoticeListener listener);

// ---- The owner (the control) -------------------------------------------------

// What a device needs of the control that made it. Called from the
// device's reconnect worker: implementations only post to the GUI thread.
class P2pDeviceOwner {
public:
    virtual ~P2pDeviceOwner() = default;
    // The process-wide switch that allows reconnecting lost links.
    virtual bool ReconnectAllowed() const = 0;
    // Clears that switch, for every device (a device gave up).
    virtual void DisallowReconnect() = 0;
    // A link was lost: repaint the window that shows it.
    virtual void RefreshAfterLinkLoss(CP2pDeviceBase* device) = 0;
};

// ---- Timings of the reconnect worker ----------------------------------------

struct ReconnectTimings {
    uint32_t after_loss_ms = 10000;       // pause after closing the lost link
    uint32_t retry_pause_ms = 5000;       // pause after a failed connect
    uint32_t failures_to_give_up = 3000;  // per kind of failure (short, long)
    uint32_t after_give_up_ms = 10000;    // pause after giving up
};

// ---- The device interface ------------------------------------------------------

class CDeviceInterface {
public:
    virtual ~CDeviceInterface() = default;
    virtual int32_t Connect() = 0;
    virtual void Close() = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual int32_t StartLiveVideo() = 0;
    virtual void StopLiveVideo() = 0;
    virtual int32_t StartLiveAudio() = 0;
    virtual void StopLiveAudio() = 0;
    virtual int32_t RequestIFrame() = 0;
    virtual int32_t StartTalk() = 0;
    virtual void StopTalk() = 0;
    virtual void PTZControl(int32_t code, int32_t value) = 0;
    virtual int32_t Snapshot(const std::string& path) = 0;
    virtual int32_t StartRecord(const std::string& path, bool pre_record) = 0;
    virtual void StopRecord() = 0;
    virtual int32_t QueryRecordDays(const kcs_date& from, const kcs_date& to, int32_t* out1,
                                    int32_t* out2) = 0;
    virtual int32_t GetDateList(std::vector<uint32_t>* day_words) = 0;
    virtual int32_t GetTimeMap(uint32_t day_word, kcs_videotimemap* map) = 0;
    virtual CMediaSink* GetMediaSink() = 0;
};

// A block the link library allocated with malloc (a list answer).
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using LinkList = std::unique_ptr<T, FreeDeleter>;

// The fixed widths of the texts a device keeps (bytes, without the NUL).
inline constexpr size_t kDeviceIdBytes = 32;
inline constexpr size_t kUserBytes = 32;
inline constexpr size_t kPasswordBytes = 32;
inline constexpr size_t kServerHostBytes = 60;

// Live video: the link's media channel 0 holds 2 MiB, frames up to 307200.
inline constexpr int32_t kLiveVideoRingBytes = 0x200000;
inline constexpr int32_t kLiveVideoRecordBytes = 307200;
// Live sound and playback sound: 6000 bytes, frames up to 1500.
inline constexpr int32_t kSoundRingBytes = 6000;
inline constexpr int32_t kSoundRecordBytes = 1500;
inline constexpr int32_t kLiveVideoChannel = 0;
inline constexpr int32_t kLiveSoundChannel = 1;
inline constexpr int32_t kPlaybackVideoChannel = 2;
inline constexpr int32_t kPlaybackSoundChannel = 3;
// The stream selector that takes the stream from the stream word's bits.
inline constexpr int32_t kDefaultStreamSelector = 101;
// Commands of this object's own (the rest are the link library's).
inline constexpr uint16_t kCmdTalkBlock = 278;
inline constexpr uint16_t kCmdTalkStop = 279;
inline constexpr uint16_t kCmdPowerFreq = 286;
inline constexpr uint16_t kCmdRecordDays = 306;
inline constexpr uint32_t kCommandWaitMs = 5000;
inline constexpr uint32_t kTalkStopWaitMs = 8000;

class CP2pDeviceBase : public CDeviceInterface, public MediaChannelOwner {
public:
    // Texts are cut to their widths. The channel becomes the device's; a
    // null channel gives a device without live media.
    CP2pDeviceBase(std::string_view server_host, std::string_view device_id, std::string_view user,
                   std::string_view password, std::unique_ptr<CP2pMediaChannel> channel);
    ~CP2pDeviceBase() override;
    CP2pDeviceBase(const CP2pDeviceBase&) = delete;
    CP2pDeviceBase& operator=(const CP2pDeviceBase&) = delete;

    // Connects (blocks for the link library's set-up): 0; 7, 10 and 105
    // raw; else mapped. Notices 501, then 502 on success.
    int32_t Connect() override;
    // Cancels and joins the reconnect worker, then with a connection: stop
    // recording, talk, sound and video, destroy the connection, notice 503,
    // flags 0.
    void Close() override;
    uint32_t GetFlags() const override { return flags_.load(); }

    int32_t StartLiveVideo() override;
    void StopLiveVideo() override;
    int32_t StartLiveAudio() override;
    void StopLiveAudio() override;
    int32_t RequestIFrame() override;
    // Asks the device's talk codec (2, 51 or 53 accepted, else 111) and
    // sends the microphone to it, encoded in that codec, as command 278.
    int32_t StartTalk() override;
    void StopTalk() override;
    void PTZControl(int32_t code, int32_t value) override;
    int32_t Snapshot(const std::string& path) override;
    // 1 when the media channel opened the recording, else 0.
    int32_t StartRecord(const std::string& path, bool pre_record) override;
    void StopRecord() override;
    int32_t QueryRecordDays(const kcs_date& from, const kcs_date& to, int32_t* out1,
                            int32_t* out2) override;
    // Each day as year << 16 | month << 8 | day.
    int32_t GetDateList(std::vector<uint32_t>* day_words) override;
    int32_t GetTimeMap(uint32_t day_word, kcs_videotimemap* map) override;
    CMediaSink* GetMediaSink() override;

    // While live video is wanted and the live pump runs: false (kept for the
    // table's sake; the control does not call it).
    virtual bool WaitWhileStreaming();
    // Run by the live pump when the stream went silent: closes the link,
    // reconnects and restarts live video, pausing between attempts, and
    // gives up after too many failures. Returns promptly once cancelled
    // (StopLiveVideo, Close); a connect under way ends first.
    void ReconnectLoop() override;
    // The settings connection's connect (see ChooseSettingsLinkType).
    virtual int32_t ConnectForSettings();
    // Always 1; nothing without a connection.
    virtual int32_t SetVideoColor(int32_t unused1, int32_t unused2, uint8_t brightness,
                                  uint8_t contrast, uint8_t saturation, uint8_t hue);
    // {0, 1, colour word}; the word is the device's last answer.
    virtual std::array<uint32_t, 3> GetVideoColor();
    virtual int32_t StartLiveVideoRaw(const CmdStartVideoReq& request);
    virtual int32_t SetVideoParam(const CmdSetVideoParameterReq& request);
    virtual int32_t GetVideoParam(const kcs_chnvideo& selector, kcs_video_param* out);
    virtual int32_t SetPowerFreq(int32_t flag);
    // The device's answer, or 2 when the query fails.
    virtual int32_t GetPowerFreq();
    virtual int32_t GetMailInfo(KVMailInfo* record);
    virtual int32_t SetMailInfo(const KVMailInfo& record);
    virtual int32_t GetOSDInfo(KVOSDInfo* record);
    virtual int32_t SetOSDInfo(const KVOSDInfo& record);
    virtual int32_t GetNetInfo(KVNetInfo* record);
    virtual int32_t SetNetInfo(const KVNetInfo& record);
    virtual int32_t SetInitInfo(int32_t mode);
    virtual int32_t GetTimeInfo(KVTimeInfo* record);
    virtual int32_t SetTimeInfo(const KVTimeInfo& record);
    // The status only; the control reads the log through the link itself.
    virtual int32_t GetLogInfo(const KVSearchLOGInf& condition);
    virtual int32_t ReservedA() { return 0; }
    virtual int32_t SetMotionInfo(const KVMotionDetection& record);
    virtual int32_t ReservedB() { return 1; }
    virtual int32_t SetSoundDetectionInfo(const KVSoundDetection& record);
    virtual int32_t ReservedC() { return 0; }
    virtual int32_t ReservedD() { return 0; }
    virtual int32_t GetCoverDetectionInfo(CoverDetection* record);
    virtual int32_t SetCoverDetectionInfo(const CoverDetection& record);
    virtual int32_t GetTimingCaptureInfo(TimingCaptureDetection* record);
    virtual int32_t SetTimingCaptureInfo(const TimingCaptureDetection& record);
    virtual int32_t GetTimingRecordInfo(TimingRecordDetection* record);
    virtual int32_t SetTimingRecordInfo(const TimingRecordDetection& record);
    virtual int32_t GetCloudAlarmInfo(CloudAlarm* record);
    virtual int32_t SetCloudAlarmInfo(const CloudAlarm& record);
    // Nothing on failure (the control's 1).
    virtual std::optional<CmdGetBaseInfo> GetBaseInfo();
    virtual LinkList<CmdListVideoPara> GetVideoParamList();
    virtual int32_t SetVideoParamNew(const kcs_video_param_new& record);
    // 2 when the query fails; 1 when the answer begins with "1"; else 0.
    virtual int32_t GetWiFiState();
    virtual int32_t ChangePassword(const std::string& password);
    virtual int32_t SetRotation(int32_t unused, int32_t value);
    virtual LinkList<CmdGetListSearchReocrdResp> SearchRecordsByTime(
        const CmdSearchRecordReq& request);

    // ---- For the control and the media channel ----

    // The connection (null while not connected). The control registers its
    // event callback on it and reads the log through it.
    P2pConnection* connection() const { return conn_.load(); }
    void SetOwner(P2pDeviceOwner* owner) { owner_.store(owner); }
    const std::string& device_id() const { return device_id_; }
    const std::string& server_host() const { return server_host_; }
    const std::string& user() const { return user_; }
    CP2pMediaChannel* media_channel() const { return channel_.get(); }

    // The stream of live video (the host's zoom calls set them).
    void SetStreamSelector(int32_t selector) { stream_selector_.store(selector); }
    void SetStreamWord(int32_t word) { stream_word_.store(word); }
    void SetVideoChannel(int32_t channel) { video_channel_.store(channel); }
    int32_t stream_selector() const { return stream_selector_.load(); }
    int32_t stream_word() const { return stream_word_.load(); }

    // The media channel's side.
    std::recursive_mutex& DeviceLock() override { return frame_lock_; }
    void SetAwaitingFrames(bool on) override { awaiting_frames_.store(on); }
    bool AudioOn() const override { return audio_on_.load(); }
    // The recording closed itself: the recording flag goes.
    void RecordingEnded() override;

    bool awaiting_frames() const { return awaiting_frames_.load(); }
    bool given_up() const { return given_up_.load(); }
    // True while the reconnect loop runs.
    bool reconnecting() const { return reconnecting_.load(); }

    void SetReconnectTimings(const ReconnectTimings& timings) { timings_ = timings; }
    // The sound backend whose microphone talk captures (default: the
    // process's).
    void SetTalkSoundBackend(platform::sound::SoundBackend& backend) { talk_backend_ = &backend; }

protected:
    // What CP2pDevice adds around live video and sound (decoding,
    // rendering, sound output). Called under the operation lock. False from
    // AfterLiveVideoStarted: the start cannot be completed (no thread).
    virtual bool AfterLiveVideoStarted() { return true; }
    virtual void BeforeLiveVideoStops() {}
    virtual void BeforeLiveAudioStarts() {}
    virtual void AfterLiveAudioStopped() {}

private:
    enum class CloseMode { kHost, kFromLivePump };

    int32_t ConnectLocked(const LinkChoice& choice);
    void CloseLocked(CloseMode mode);
    int32_t StartLiveVideoLocked();
    // Takes back a start whose threads were refused: what it started stops
    // and media channel 0 closes again.
    void UndoLiveVideoStartLocked(P2pConnection* conn);
    void StopLiveVideoLocked();
    int32_t StartLiveAudioLocked();
    void StopLiveAudioLocked();
    void StopTalkLocked();
    void StopRecordLocked();

    // Asks a running reconnect loop to end and wakes its waits.
    void CancelReconnect();
    // Takes the operation lock, unless the reconnect loop is cancelled
    // first: false then (the lock is not held).
    bool LockUnlessCancelled();
    // Waits up to `ms`; false when the wait was cancelled.
    bool PauseUnlessCancelled(uint32_t ms);
    void Notify(int32_t notice);

    const std::string server_host_;
    const std::string device_id_;
    const std::string user_;
    std::string password_;  // never logged

    std::atomic<bool> live_wanted_{true};
    std::recursive_mutex op_lock_;     // serialises operations and the reconnect loop
    std::recursive_mutex frame_lock_;  // the device lock: frame hand-off against close
    std::atomic<P2pConnection*> conn_{nullptr};
    std::atomic<uint32_t> flags_{0};
    uint32_t colour_word_ = 0;
    std::unique_ptr<P2pTalkTarget> talk_target_;
    std::unique_ptr<CP2pMediaChannel> channel_;
    std::atomic<bool> awaiting_frames_{false};
    std::atomic<bool> given_up_{false};
    std::atomic<bool> starting_{false};
    std::atomic<int32_t> stream_selector_{kDefaultStreamSelector};
    std::atomic<int32_t> video_channel_{0};
    std::atomic<int32_t> stream_word_{1};
    std::atomic<bool> audio_on_{false};
    std::unique_ptr<talk::CTalkback> talkback_;
    std::atomic<P2pDeviceOwner*> owner_{nullptr};
    platform::sound::SoundBackend* talk_backend_ = nullptr;

    // The reconnect loop.
    ReconnectTimings timings_;
    std::mutex reconnect_mutex_;  // guards the wake
    std::condition_variable reconnect_wake_;
    std::atomic<bool> reconnect_cancel_{false};
    std::atomic<bool> reconnecting_{false};
};

// Live video started: the media sink attaches its decoder. Before live
// video stops: the sink stops decoding. Sound output starts before live
// sound (and stops again when that fails) and stops after it. The reconnect
// loop goes through the same steps.
class CP2pDevice : public CP2pDeviceBase {
public:
    using CP2pDeviceBase::CP2pDeviceBase;
    ~CP2pDevice() override;

protected:
    bool AfterLiveVideoStarted() override;
    void BeforeLiveVideoStops() override;
    void BeforeLiveAudioStarts() override;
    void AfterLiveAudioStopped() override;
};

// ---- Playback of the device's recordings ------------------------------------

class CPlaybackSession {
public:
    virtual ~CPlaybackSession() = default;
    virtual int32_t Locate(int64_t time) = 0;
    virtual void Stop() = 0;
    virtual int32_t Pause() = 0;
    virtual int32_t Resume() = 0;
    virtual int32_t LocateTime(int64_t time) = 0;
    virtual int32_t SetRate(int32_t rate) = 0;
    virtual int32_t StartRecord(const std::string& path) = 0;
    virtual void StopRecord() = 0;
    virtual CMediaSink* GetMediaSink() = 0;
};

class CP2pPlayback : public CPlaybackSession {
public:
    // Borrows the device's connection as it is now; the device (and its
    // connection) must outlive the session. The channel becomes the
    // session's.
    CP2pPlayback(CP2pDeviceBase& device, std::unique_ptr<CP2pMediaChannel> channel);
    ~CP2pPlayback() override;
    CP2pPlayback(const CP2pPlayback&) = delete;
    CP2pPlayback& operator=(const CP2pPlayback&) = delete;

    // 0 playing; 2022 without a connection, when the device refuses, or
    // when the system refused the pump's or the decoder's thread (then
    // nothing plays and the device is told to end it); a second call while
    // playing sends the new request and returns the raw result.
    int32_t Play(const CmdPlayBackReq& request);
    int32_t SelectTime(int64_t time);

    int32_t Locate(int64_t time) override { return LocateTime(time); }
    void Stop() override;
    int32_t Pause() override;
    int32_t Resume() override;
    int32_t LocateTime(int64_t time) override;
    int32_t SetRate(int32_t rate) override;
    int32_t StartRecord(const std::string& path) override;
    void StopRecord() override;
    CMediaSink* GetMediaSink() override;

    bool playing() const { return playing_; }

private:
    CmdPlayBackReq request_{};
    std::unique_ptr<CP2pMediaChannel> channel_;
    P2pConnection* conn_;
    int32_t locate_state_ = 0;
    bool playing_ = false;
    std::mutex lock_;
};

// The link library's client start-up, once per process: the first call
// returns KVP2pClientInit's result for `server_host` (the control's
// rendezvous server setting); later calls return 0 at once.
int32_t P2pClientInitOnce(const std::string& server_host);

}  // namespace veltro
