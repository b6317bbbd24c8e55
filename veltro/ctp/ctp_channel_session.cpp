/*
 * Connects one channel's media session to a renderer, a sound player and a recorder. The session
 * delivers frames through OnFrame, which copies video into ring_ for the render thread and passes
 * audio straight to the sound player. The renderer is made when the first window attaches and the
 * player when sound is started, so either may be absent while frames arrive. render_lock_ guards
 * the renderer pointer and sound_mutex_ the player pointer. If the session could not be created,
 * the methods that need it report failure or do nothing.
 */
#include "veltro/ctp/ctp_channel_session.h"

#include <cstring>

#include "common/decoder/picture_flip.h"
#include "veltro/ctp/recording_writer.h"

namespace veltro {

namespace {

// Recording mode of the session's writer: video and audio.
constexpr uint32_t kRecordModeFlags = 3;
constexpr uint32_t kLiveSoundPrebuffer = kSoundPrebufferFrames;
constexpr size_t kFileNameBytes = 1024;

// Finds the first 00 00 01 start code and returns the low five bits of the byte after it, where
// H.264 keeps the unit type. The bytes 00 00 00 01 67 match at index 1 and give 7. Returns 0 when
// no start code is followed by a byte.
uint8_t first_unit_type(const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i + 3 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return data[i + 3] & 0x1F;
    }
    return 0;
}

}  // namespace

CCtpChannelSession::CCtpChannelSession(CtpConnection* conn, int32_t channel, int32_t video_medium)
    : channel_(channel), ring_(runtime::kLiveVideoRing) {
    session_ = ZKS_SessionCreate(conn, channel, &OnFrame, this);
    if (session_) {
        ZKS_SessionSelectVideoStream(session_, video_medium);
        ZKS_SessionSetWriter(session_, RecordingWriter());
    }
}

CCtpChannelSession::~CCtpChannelSession() {
    // The receiver calls OnFrame with this object, so it has to end before ring_ and sound_ are
    // destroyed. The renderer holds a pointer to ring_ and is therefore dropped here, ahead of the
    // members.
    if (session_) ZKS_SessionDestroy(session_);  // joins the receiver first
    std::lock_guard lock(render_lock_);
    render_.reset();
}

int32_t CCtpChannelSession::Start() {
    return session_ ? ZKS_SessionStart(session_) : -1;
}

void CCtpChannelSession::Stop() {
    if (session_) ZKS_SessionStop(session_);
}

bool CCtpChannelSession::started() const {
    return session_ && ZKS_SessionGetState(session_) == 2;
}

// Adds the window and sound bits to the session's own play state. Each part is read separately, so
// the result is not one atomic snapshot.
uint32_t CCtpChannelSession::Flags() const {
    uint32_t flags = session_ ? static_cast<uint32_t>(ZKS_SessionGetPlayState(session_)) : 0;
    if (AttachedCount() > 0) flags |= kSessionRenders;
    if (sounding()) flags |= kSessionSounds;
    return flags;
}

void CCtpChannelSession::SelectVideoMedium(int32_t medium) {
    if (session_) ZKS_SessionSelectVideoStream(session_, medium);
}

int CCtpChannelSession::AttachWindow(QWidget* window) {
    std::lock_guard lock(render_lock_);
    if (!render_) {
        auto render =
            std::make_unique<CVideoDecDDrawThread>(&ring_, window, kLiveMaxWidth, kLiveMaxHeight);
        // Applies the modes chosen before there was a renderer to receive them.
        render->SetDisplayMode(display_mode_.load());
        render->SetFlipMode(flip_.load());
        try {
            render->Start();
        } catch (const runtime::CThreadException&) {
            // render_ is still null here, so the next AttachWindow tries again with a new
            // renderer.
            return 0;  // no thread could be made: the pane stays dark
        }
        render_ = std::move(render);
        return render_->AttachedCount() > 0 ? 1 : 0;
    }
    return render_->AttachWindow(window);
}

bool CCtpChannelSession::Rendering() const {
    // The cast serves only to take the lock from a const method.
    auto* self = const_cast<CCtpChannelSession*>(this);
    std::lock_guard lock(self->render_lock_);
    return render_ != nullptr;
}

// The renderer itself is kept, so Rendering() stays true and a later AttachWindow reuses it.
void CCtpChannelSession::DetachWindows() {
    std::lock_guard lock(render_lock_);
    if (render_) render_->DetachAll();
}

uint32_t CCtpChannelSession::AttachedCount() const {
    auto* self = const_cast<CCtpChannelSession*>(this);
    std::lock_guard lock(self->render_lock_);
    return render_ ? render_->AttachedCount() : 0;
}

void CCtpChannelSession::SetDisplayMode(uint32_t mode) {
    // Stored before the lock is taken: an AttachWindow building the renderer meanwhile either
    // loads the new value or has set render_ by the time the lock is free. SetFlip relies on the
    // same order.
    display_mode_ = mode;
    std::lock_guard lock(render_lock_);
    if (render_) render_->SetDisplayMode(mode);
}

void CCtpChannelSession::SetFlip(uint32_t flip) {
    flip_ = flip;
    std::lock_guard lock(render_lock_);
    if (render_) render_->SetFlipMode(flip);
}

int CCtpChannelSession::RequestSnapshot(const std::string& path) {
    std::lock_guard lock(render_lock_);
    return render_ ? render_->RequestSnapshot(path) : 0;
}

uint64_t CCtpChannelSession::PicturesDrawn() const {
    auto* self = const_cast<CCtpChannelSession*>(this);
    std::lock_guard lock(self->render_lock_);
    return render_ ? render_->GetStats().pictures : 0;
}

// The player is made before audio is requested, so the first samples have somewhere to go. While a
// player exists, a further call keeps it and ignores the backend argument.
bool CCtpChannelSession::StartSound(platform::sound::SoundBackend* backend) {
    if (!session_) return false;
    {
        std::lock_guard lock(sound_mutex_);
        if (!sound_) {
            sound_ = backend
                         ? std::make_unique<CDSoundPlayer>(kLiveSoundPrebuffer, kLiveSoundCodec,
                                                           *backend)
                         : std::make_unique<CDSoundPlayer>(kLiveSoundPrebuffer, kLiveSoundCodec);
            sound_->Open(kLiveSoundRate, 16, 1);
        }
    }
    return ZKS_SessionStartReceivingAudio(session_) != 0;
}

void CCtpChannelSession::StopSound() {
    // Audio is turned off first; a frame that still arrives after the reset finds sound_ null and
    // is dropped.
    if (session_) ZKS_SessionStopReceivingAudio(session_);
    std::lock_guard lock(sound_mutex_);
    sound_.reset();
}

bool CCtpChannelSession::sounding() const {
    std::lock_guard lock(sound_mutex_);
    return sound_ != nullptr;
}

bool CCtpChannelSession::StartRecord(const std::string& file_name) {
    return session_ && ZKS_SessionStartRecord(session_, file_name.c_str(), 0, kRecordModeFlags);
}

void CCtpChannelSession::StopRecord() {
    if (session_) ZKS_SessionStopRecord(session_);
}

bool CCtpChannelSession::recording() const {
    // Tests the same play state that Flags() starts from.
    return session_ && (ZKS_SessionGetPlayState(session_) & kSessionRecords) != 0;
}

std::string CCtpChannelSession::recording_file() const {
    if (!session_) return {};
    char name[kFileNameBytes] = {};
    if (!ZKS_SessionGetRecordingFileName(session_, name, sizeof name)) return {};
    return name;
}

// Needs a recording file name from the session; without one it returns false and writes nothing.
bool CCtpChannelSession::WriteTag(uint32_t tag, const char* name, const void* data,
                                  uint32_t length) {
    const std::string file = recording_file();
    return !file.empty() && WriteRecordingTag(file, tag, name, data, length);
}

void CCtpChannelSession::OnFrame(ZksSession*, uint32_t kind, const uint8_t* data, uint32_t length,
                                 uint32_t timestamp_ms, int key, void* user) {
    // The user pointer is the one the constructor gave to ZKS_SessionCreate.
    auto* self = static_cast<CCtpChannelSession*>(user);
    if (kind == 1) {
        self->PushVideo(data, length, timestamp_ms, key != 0);
    } else if (kind == 2) {
        // Held during PushPcm as well, so StopSound cannot destroy the player in the middle of the
        // call.
        std::lock_guard lock(self->sound_mutex_);
        if (self->sound_) self->sound_->PushPcm(data, length, 0);
    }
}

void CCtpChannelSession::PushVideo(const uint8_t* data, uint32_t length, uint32_t timestamp_ms,
                                   bool key) {
    // The receiver thread is the ring's one producer; the render thread its
    // consumer.
    runtime::FrameDesc* slot = ring_.GetWriteSlot();
    if (!slot) {
        // Full: the oldest unread frame gives way to the live one.
        if (runtime::FrameDesc* oldest = ring_.Front()) ring_.Release(oldest);
        slot = ring_.GetWriteSlot();
        // With still no slot the new frame is dropped; the receiver does not wait for one.
        if (!slot) return;
    }
    if (!ring_.Reserve(length)) {
        ring_.Commit(slot);
        return;
    }
    std::memcpy(slot->data, data, length);
    slot->length = length;
    slot->timestamp = timestamp_ms;
    slot->kind = 1;
    slot->first_unit_type = first_unit_type(data, length);
    slot->key = key ? 1 : 0;
    slot->done = 1;
    // The slot is filled completely before this, since committing hands it to the render thread.
    ring_.Commit(slot);
}

}  // namespace veltro
