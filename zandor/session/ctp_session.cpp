// CCtpSession: start, stop, the receivers' packet handlers and the owner's
// commands. Media set-up is in ctp_session_media.cpp.
#include "zandor/session/ctp_session.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_events.h"
#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_copy.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {

// Runs a live session from the device's "initsess" reply to the joining of the receiver threads.
// Start prepares the ring and the depacketizer before it opens the media; from then on the
// receivers call ReceiverSink, which passes packets to the video or audio handler. Video goes
// through the depacketizer, which calls back into DepacketSink on the same thread with the session
// mutex held, first for the recorder and then for OnFrame. Where both mutexes are needed, the
// control mutex is taken before the session mutex.
std::atomic<uint32_t> g_size_limit_mb{500};
std::atomic<uint32_t> g_duration_limit_s{7200};

constexpr uint32_t kPlayStateRecording = 8;

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, so longer text is cut. vsnprintf returns the length the full text
// would have had: for 600 characters n is 600, and the minimum with 511 keeps the string inside
// the buffer. A formatting error gives an empty string.
std::string Printf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(text, std::min<size_t>(n, sizeof text - 1));
}

uint32_t WallSeconds() {
    return static_cast<uint32_t>(std::time(nullptr));
}

}  // namespace

const char* CtpMediaName(uint32_t type) {
    switch (type) {
        case kMediaAudio0:
            return "audio0";
        case kMediaAudio1:
            return "audio1";
        case kMediaVideo0:
            return "video0";
        case kMediaVideo1:
            return "video1";
        case kMediaVideo2:
            return "video2";
        default:
            return "";
    }
}

const char* CtpTransportName(uint32_t transport) {
    switch (transport) {
        case kTransportUdp:
            return "udp";
        case kTransportTcp:
            return "tcp";
        case kTransportMulticast:
            return "multicast";
        default:
            return "";
    }
}

// The limits are read again for each video packet and frame recorded, so a change also applies to
// a recording that is already running.
uint32_t SetSessionRecordLimits(uint32_t size_mb, uint32_t duration_s) {
    g_size_limit_mb = size_mb;
    g_duration_limit_s = duration_s;
    return size_mb;
}

RecordLimits SessionRecordLimits() {
    return {g_size_limit_mb.load(), g_duration_limit_s.load()};
}

void CCtpSession::ReceiverSink::OnMediaPacket(const uint8_t* packet, size_t length,
                                              MediaPacketLayout layout) {
    if (video_)
        session_.HandleVideoPacket(packet, length, layout);
    else
        session_.HandleAudioPacket(packet, length, layout);
}

// Sets the count of idle seconds back to zero; OnIdleSecond counts it up again, so IdleSeconds
// gives the time since media data last came in.
void CCtpSession::ReceiverSink::OnMediaData() {
    session_.idle_seconds_ = 0;
}

void CCtpSession::ReceiverSink::OnIdleSecond() {
    ++session_.idle_seconds_;
}

void CCtpSession::ReceiverSink::OnIdleAlarm() {
    session_.Fire(kCtpEventMediaIdle);
}

CCtpSession::CCtpSession(std::shared_ptr<CCtpConn> conn, int32_t channel, platform::Clock& clock)
    : conn_(std::move(conn)), channel_(channel), clock_(clock) {}

// Does nothing more if the session is already stopped. By now any derived part is gone, so virtual
// calls made from here reach this class's own versions.
CCtpSession::~CCtpSession() {
    Stop();
}

// EventObject is virtual, so a derived class can have events carry an object other than the
// session itself.
void CCtpSession::Fire(int32_t code) {
    CtpFireEvent(code, EventObject());
}

// Holds the control mutex for the whole set-up, including the device's answers, so a concurrent
// Stop or audio switch waits until it has finished. Every failure return puts the state back to
// stopped, which lets Start be called again.
int32_t CCtpSession::Start() {
    std::lock_guard control(control_mutex_);
    if (state_.load() != kSessionStopped) return 0;
    if (!conn_) return kCtpNotConnected;
    state_ = kSessionStarting;
    // An attached connection forces TCP whatever SetTransport chose. The choice is fixed here for
    // this start, and later SetTransport calls count from the next one.
    transport_in_use_ = conn_->attached() ? kTransportTcp : configured_transport_;

    char session_id[kSessionIdSize] = {};
    int32_t width = 0;
    int32_t height = 0;
    CtpKeyTable keys[] = {
        {"sessid", kCtpKeyChars, session_id, sizeof session_id, nullptr},
        {"max_width", kCtpKeyInt, &width, 0, nullptr},
        {"max_height", kCtpKeyInt, &height, 0, nullptr},
    };
    const std::string body = Printf("-chn %d\r\n-transport %s\r\n\r\n", channel_,
                                    CtpTransportName(transport_in_use_.load()));
    int32_t r = conn_->Query("initsess", body.c_str(), keys, 3, 0);
    if (r == 0 && !CtpIsSafeValue(session_id)) {
        // The id goes back into later commands: it must not change them.
        r = kCtpBadBody;
    }
    if (r != 0) {
        state_ = kSessionStopped;
        return r;
    }
    {
        std::lock_guard lock(session_mutex_);
        CopyTextBounded(session_id_, session_id, sizeof session_id_);
        // A size that is missing, zero or negative falls back to the default: a reply without
        // max_width leaves width at 0 and gives 720.
        max_width_ = width > 0 ? static_cast<uint32_t>(width) : kDefaultMaxWidth;
        max_height_ = height > 0 ? static_cast<uint32_t>(height) : kDefaultMaxHeight;
    }
    // Asks the device over the connection, so it runs outside the session mutex.
    rotation_ = GetRotation();
    {
        std::lock_guard lock(session_mutex_);
        // The state changes and old frames are flushed under one lock. StartRecord checks the
        // state under the same mutex, so it cannot begin a recording between the two steps.
        state_ = kSessionStarted;
        ring_.Flush();
    }
    if (!video_receiver_) {
        {
            std::lock_guard lock(session_mutex_);
            // A failed allocation only sets r here; the shared failure path below then skips the
            // medium and closes the device's session.
            if (!ring_.Init(kLiveVideoRing.max_frame_bytes, kLiveVideoRing.frame_count,
                            kLiveVideoRing.desc_count))
                r = kCtpOtherError;
            depacketizer_.Reset();
            // Bit 3 of the hardware flags tells whether the device's timestamps count in 90 kHz
            // units. This must be set before the medium opens and packets start to arrive.
            depacketizer_.SetTimestamps90kHz((conn_->device_info().hardware_flags & 8) != 0);
            statistics_.Clear(clock_.now_ms());
        }
        if (r == 0) r = SetupMedia(video_type_, true);
        if (r != 0) {
            // Without its video the session is of no use: the device's
            // session ends too.
            std::string stop = Printf("-sessid %s\r\n\r\n", session_id);
            // The result is ignored, because the local state is cleared whether or not the device
            // answers.
            conn_->ExecCommand("stopsess", &stop);
            std::lock_guard lock(session_mutex_);
            session_id_[0] = 0;
            ring_.Free();
            state_ = kSessionStopped;
            return r;
        }
        idle_seconds_ = 0;
    }
    // Audio is optional: its result is not checked, and the session counts as started without it.
    // StartReceivingAudio can try again later.
    if (receive_audio_ && !audio_receiver_) SetupMedia(audio_type_, false);
    Fire(kCtpEventMediaStarted);
    return 0;
}

// The receiver is ended before the object is destroyed. Callers clear the sink's active flag first
// and must not hold the session mutex, since the handler may be waiting for it.
void CCtpSession::StopReceiver(std::unique_ptr<CMediaReceiver>& receiver) {
    if (!receiver) return;
    receiver->End();
    receiver.reset();
}

// Takes the session down in a fixed order: the device's session, the recording, the receivers, and
// only then the buffers they use. A failed "stopsess" does not hold up the local part. The state
// stays at started until the end, and a second call returns at once without another event.
void CCtpSession::Stop() {
    std::lock_guard control(control_mutex_);
    if (state_.load() == kSessionStopped) return;
    const std::string id = SessionId();
    if (!id.empty() && conn_) {
        std::string body = Printf("-sessid %s\r\n\r\n", id.c_str());
        conn_->ExecCommand("stopsess", &body);
    }
    {
        std::lock_guard lock(session_mutex_);
        session_id_[0] = 0;
    }
    StopRecord();
    // Lets a video handler that waits for the session mutex give up, so that ending the receiver
    // does not wait on it.
    video_sink_.active = false;
    StopReceiver(video_receiver_);
    {
        std::lock_guard lock(session_mutex_);
        // Freed only after the video receiver has ended, because its thread writes frames into the
        // ring.
        ring_.Free();
    }
    audio_sink_.active = false;
    StopReceiver(audio_receiver_);
    {
        std::lock_guard lock(session_mutex_);
        statistics_.Clear(clock_.now_ms());
        depacketizer_.Reset();
        // Stops the recorder a second time: the state was still started after StopRecord above, so
        // another thread could have begun a new recording in between.
        recorder_.Stop();
        state_ = kSessionStopped;
    }
    Fire(kCtpEventMediaStopped);
}

// Runs on the video receiver's thread. Packets that do not parse are dropped before the statistics
// and the hook. The packet is then pushed through the depacketizer under the session mutex, and
// this one call may complete frames, write to the recording and reach OnFrame.
void CCtpSession::HandleVideoPacket(const uint8_t* packet, size_t length,
                                    MediaPacketLayout layout) {
    MediaPacket p;
    if (!ParseMediaPacket(packet, length, layout, &p)) return;
    statistics_.AddPacket(p.payload_length, clock_.now_ms());
    if (RawPacketHook hook = raw_hook_.load())
        hook(packet, static_cast<uint32_t>(length), raw_hook_user_.load());

    std::unique_lock lock(session_mutex_, std::defer_lock);
    // Waits in steps of kVideoLockTryMs instead of blocking, since a lost packet would damage its
    // frame. After each failed try it checks whether the session is being stopped and gives up if
    // so.
    while (!lock.try_lock_for(std::chrono::milliseconds(kVideoLockTryMs))) {
        if (!video_sink_.active.load()) return;
    }
    uint32_t lost = 0;
    // Cleared for each packet under the mutex; the sink's callbacks inside Push set it when the
    // recording ends.
    depacket_sink_.limit_event = false;
    depacketizer_.Push(p, WallSeconds(), &lost);
    if (lost) statistics_.AddLost(lost);
    const bool recording_ended = depacket_sink_.limit_event;
    // The flag is copied and the mutex released before the event is fired, so an event handler
    // does not run with the session mutex held by this thread.
    lock.unlock();
    if (recording_ended) Fire(kCtpEventRecordLimit);
}

void CCtpSession::HandleAudioPacket(const uint8_t* packet, size_t length,
                                    MediaPacketLayout layout) {
    if (RawPacketHook hook = raw_hook_.load())
        hook(packet, static_cast<uint32_t>(length), raw_hook_user_.load());
    MediaPacket p;
    if (!ParseMediaPacket(packet, length, layout, &p)) return;
    std::unique_lock lock(session_mutex_, std::defer_lock);
    // Unlike video, audio is dropped after a single wait of kAudioLockLimitMs: the packet then
    // reaches neither the recorder nor OnFrame.
    if (!lock.try_lock_for(std::chrono::milliseconds(kAudioLockLimitMs))) return;
    recorder_.OnAudioFrame(p.timestamp, p.payload, p.payload_length);
    lock.unlock();
    // Called after the mutex is released, whereas video frames reach OnFrame with it held. Audio
    // does not pass through the ring, so the result has no use here.
    OnFrame(2, p.payload, p.payload_length, p.timestamp, true);
}

// Only ever raises the flag. One packet can lead to several recorder calls, and a later kContinue
// must not hide an earlier end.
void CCtpSession::FinishRecordingOutcome(CSessionRecorder::Outcome outcome, bool* raise_limit) {
    if (outcome != CSessionRecorder::Outcome::kContinue) *raise_limit = true;
}

// Called from within Push, so the session mutex is already held. This lets the recorder act on a
// frame that is still being received, before OnFrameComplete sees it.
void CCtpSession::DepacketSink::OnPacketTaken(CFrameRing& ring) {
    if (!session_.recorder_.Recording()) return;
    session_.FinishRecordingOutcome(
        session_.recorder_.OnPacketTaken(ring, SessionRecordLimits(), session_.rotation_.load()),
        &limit_event);
}

bool CCtpSession::DepacketSink::OnFrameComplete(FrameDesc* frame, uint8_t next_unit_type,
                                                uint32_t next_timestamp_ms) {
    // The recorder comes first because OnFrame may return true, which releases the frame from the
    // ring.
    if (session_.recorder_.Recording()) {
        session_.FinishRecordingOutcome(
            session_.recorder_.OnVideoFrame(*frame, next_unit_type, next_timestamp_ms,
                                            SessionRecordLimits(), session_.rotation_.load()),
            &limit_event);
    }
    return session_.OnFrame(1, frame->data, frame->length, frame->timestamp, frame->key != 0);
}

// The base version leaves every video frame in the ring, where a derived class can read it through
// Ring().
bool CCtpSession::OnFrame(uint32_t, const uint8_t*, uint32_t, uint32_t, bool) {
    return false;
}

// Naming the current file again keeps its recording going; another name ends the old recording
// first, even if the new one then fails to start. The session must be started. Without a
// pre-record window a key frame is requested, and the result stays 1 even if that request fails.
int32_t CCtpSession::StartRecord(const char* file_name, bool pre_record, uint32_t mode_flags) {
    if (!file_name) return 0;
    bool started = false;
    {
        std::lock_guard lock(session_mutex_);
        if (recorder_.Recording()) {
            if (recorder_.FileName() == file_name) return 1;
            recorder_.Stop();
        }
        if (state_.load() == kSessionStarted)
            started = recorder_.Start(file_name, mode_flags, pre_record);
    }
    // Outside the mutex: the receivers go on while the device answers.
    if (started && !pre_record) RequestIFrame();
    return started ? 1 : 0;
}

bool CCtpSession::StopRecord() {
    std::lock_guard lock(session_mutex_);
    return recorder_.Stop();
}

uint32_t CCtpSession::GetPlayState() {
    std::lock_guard lock(session_mutex_);
    return state_.load() == kSessionStarted && recorder_.Recording() ? kPlayStateRecording : 0;
}

// The type is used as an index into kNames, so the names must keep the order of CtpRotation; 3
// sends "turnover". The range check keeps the index inside the table.
int32_t CCtpSession::SetRotation(uint32_t type) {
    static constexpr const char* kNames[] = {"none", "hflip", "vflip", "turnover"};
    if (type > kRotationTurnover || !conn_) return 0;
    const std::string line = Printf("rotate -chn %d -rotation %s", channel_, kNames[type]);
    if (conn_->ExecLine(line.c_str()) != 0) return 0;
    // Stored only once the device has accepted it, because the recorder is given this value with
    // each packet and frame.
    rotation_ = type;
    return 1;
}

// The result of the query is not looked at: on an error the value normally stays empty and matches
// no name. None can therefore mean no rotation, an unknown name or no answer. Names match in
// either letter case.
uint32_t CCtpSession::GetRotation() {
    if (!conn_) return kRotationNone;
    char value[16] = {};
    CtpKeyTable keys[] = {{"rotation", kCtpKeyChars, value, sizeof value, nullptr}};
    const std::string body = Printf("-chn %d\r\n-list\r\n\r\n", channel_);
    conn_->Query("rotate", body.c_str(), keys, 1, 0);
    if (!strcasecmp(value, "vflip")) return kRotationVflip;
    if (!strcasecmp(value, "hflip")) return kRotationHflip;
    if (!strcasecmp(value, "turnover")) return kRotationTurnover;
    return kRotationNone;
}

int32_t CCtpSession::RequestIFrame() {
    if (!conn_) return kCtpNotConnected;
    const std::string line =
        Printf("reqiframe -sessid %s -media %s", SessionId().c_str(), CtpMediaName(video_type_));
    const int32_t saved = conn_->timeout_ms();
    // The timeout belongs to the connection, not to this one command, so the earlier value is put
    // back afterwards whether or not the command succeeded.
    conn_->set_timeout_ms(kIFrameRequestTimeoutMs);
    const int32_t r = conn_->ExecLine(line.c_str());
    conn_->set_timeout_ms(saved);
    return r;
}

namespace {

struct SnapshotFile {
    const char* path;
    std::FILE* file = nullptr;
    bool failed = false;
};

// Opens the file only when the first block arrives, so a command that delivers nothing leaves an
// existing file at the path untouched. A short write counts as a failure and is remembered for
// Snapshot.
int WriteSnapshotBlock(const char* data, int32_t length, void* context) {
    auto* s = static_cast<SnapshotFile*>(context);
    if (!s->file) s->file = std::fopen(s->path, "wb");
    if (!s->file || (length > 0 && std::fwrite(data, 1, static_cast<size_t>(length), s->file) !=
                                       static_cast<size_t>(length))) {
        s->failed = true;
        return 0;
    }
    return 1;
}

}  // namespace

bool CCtpSession::Snapshot(const char* path) {
    if (!path || !*path || !conn_) return false;
    SnapshotFile file{path};
    std::string text = Printf("-chn %d\r\n\r\n", channel_);
    CtpReplyCallbacks callbacks;
    callbacks.callback = &WriteSnapshotBlock;
    callbacks.context = &file;
    callbacks.raw = true;
    const int32_t r = conn_->Command("snapshot", &text, nullptr, callbacks);
    // A reply without error is not enough: at least one block must have opened the file and no
    // write may have failed.
    bool ok = r == 0 && file.file && !file.failed;
    // fclose writes out what is still buffered, so a full disk may show up only here.
    if (file.file && std::fclose(file.file) != 0) ok = false;
    return ok;
}

// Needs a started session. The control mutex keeps Stop from ending the receivers while the audio
// medium is being opened.
bool CCtpSession::StartReceivingAudio() {
    std::lock_guard control(control_mutex_);
    if (audio_receiver_) return true;
    if (state_.load() != kSessionStarted) return false;
    return SetupMedia(audio_type_, false) == 0;
}

void CCtpSession::StopReceivingAudio() {
    std::lock_guard control(control_mutex_);
    // Cleared before the receiver is ended, in the same order as in Stop.
    audio_sink_.active = false;
    StopReceiver(audio_receiver_);
}

// Out-of-range types move to the nearest video type: 0 becomes kMediaVideo0 (3) and 9 becomes
// kMediaVideo2 (5). A running receiver is not switched; the new type is used at the next start.
uint32_t CCtpSession::SelectVideoStream(uint32_t type) {
    const uint32_t video = std::clamp<uint32_t>(type, kMediaVideo0, kMediaVideo2);
    std::lock_guard lock(session_mutex_);
    video_type_ = video;
    audio_type_ = kMediaAudio0;
    return video;
}

bool CCtpSession::GetMaxVideoSize(uint32_t* width, uint32_t* height) const {
    if (state_.load() != kSessionStarted) return false;
    if (width) *width = max_width_;
    if (height) *height = max_height_;
    return true;
}

void CCtpSession::GetVideoStat(uint32_t* bytes_per_second, uint32_t* lost_per_second) const {
    statistics_.Means(bytes_per_second, lost_per_second);
}

void CCtpSession::GetRecordingFileLength(uint32_t* bytes, uint32_t* duration_ms) {
    std::lock_guard lock(session_mutex_);
    // Larger recordings show the cap instead of wrapping: 5 GiB gives 4294967295, not 1 GiB.
    if (bytes)
        *bytes = static_cast<uint32_t>(std::min<uint64_t>(recorder_.RecordedBytes(), 0xFFFFFFFFu));
    // Unsigned subtraction stays right when the millisecond counter wraps: a start of 0xFFFFFFFE
    // and a last value of 5 give 7.
    if (duration_ms) *duration_ms = recorder_.LastTimestamp() - recorder_.StartTimestamp();
}

std::string CCtpSession::RecordingFileName() {
    std::lock_guard lock(session_mutex_);
    return recorder_.FileName();
}

const FileWriterOps* CCtpSession::GetWriter() {
    std::lock_guard lock(session_mutex_);
    return recorder_.WriterInUse();
}

void CCtpSession::SetWriter(const FileWriterOps* writer) {
    std::lock_guard lock(session_mutex_);
    recorder_.SetWriter(writer);
}

void CCtpSession::SetRawPacketHook(RawPacketHook hook, uintptr_t user) {
    // The user value is stored before the hook, so a receiver thread that loads the new hook does
    // not pair it with the previous user value.
    raw_hook_user_ = user;
    raw_hook_ = hook;
}

// Returns a copy made under the mutex, since Start and Stop change the buffer. It is empty when no
// device session is open.
std::string CCtpSession::SessionId() {
    std::lock_guard lock(session_mutex_);
    return session_id_;
}

// Takes the control mutex because Start and Stop replace the receiver, so the call waits while
// either one is running.
uint16_t CCtpSession::VideoReceiverPort() {
    std::lock_guard control(control_mutex_);
    return video_receiver_ ? video_receiver_->LocalPort() : 0;
}

uint64_t CCtpSession::IgnoredDatagrams() {
    std::lock_guard control(control_mutex_);
    // The cast gives null both when no receiver exists and when the receiver is not a datagram
    // one; either way the count is 0. KeepAlivesSent works the same way.
    auto* d = dynamic_cast<CDatagramReceiver*>(video_receiver_.get());
    return d ? d->IgnoredDatagrams() : 0;
}

uint64_t CCtpSession::KeepAlivesSent() {
    std::lock_guard control(control_mutex_);
    auto* d = dynamic_cast<CDatagramReceiver*>(video_receiver_.get());
    return d ? d->KeepAlivesSent() : 0;
}

uint64_t CCtpSession::LostPackets() {
    std::lock_guard lock(session_mutex_);
    return depacketizer_.LostPackets();
}

bool CCtpSession::RecordWriteFailed() {
    std::lock_guard lock(session_mutex_);
    return recorder_.WriteFailed();
}

}  // namespace zandor
