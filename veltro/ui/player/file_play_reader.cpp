/*
 * Splits a recording's frames into two paths. OnFrame declines video, so it stays in the base's
 * ring for the decode thread, and pushes sound straight into a sound player at normal speed or
 * drops it at other speeds. OpenFile sets up both paths, after which the owner starts the player's
 * own thread with TryStart; Close takes them down again. The sound player is used from both
 * threads, so it is reached under sound_mutex_.
 */
#include "veltro/ui/player/file_play_reader.h"

#include "zandor/zandor_files.h"

namespace veltro {
namespace {

// Sound frames held back before the player starts: none for a file, it
// comes at its own pace.
constexpr uint32_t kFilePrebufferFrames = 0;
// Every sound frame names its codec; this one stands until the first.
constexpr uint32_t kFirstSoundCodec = 2;

}  // namespace

// Kind 2 is left out between 1 and 3 because it is sound. Kinds such as 13 or 50 are neither, and
// OnFrame drops them.
bool IsVideoKind(int kind) {
    return kind == 1 || (kind >= 3 && kind <= 12);
}
bool IsSoundKind(int kind) {
    return kind == 2 || (kind >= 51 && kind <= 59);
}

CFilePlayReader::CFilePlayReader(QWidget* video_window, ProgressProc progress,
                                 platform::sound::SoundBackend* sound)
    : video_window_(video_window), progress_(std::move(progress)), sound_backend_(sound) {}

CFilePlayReader::~CFilePlayReader() {
    // Done here, while this class's members still exist, because OnFrame and OnProgress use them
    // on the player's thread.
    Terminate(0, true);
}

int CFilePlayReader::OpenFile(const char* file_name, const FileReaderOps* reader,
                              void* open_param) {
    const int result = Open(file_name, reader, open_param, false);
    if (result != 0) return result;
    decode_ = std::make_unique<CVideoDecDDrawThread>(VideoRing(), video_window_.data(),
                                                     kPlayerMaxWidth, kPlayerMaxHeight);
    if (!decode_->TryStart()) {
        // Refused its decoding thread, the file cannot be shown.
        decode_.reset();
        Close();
        return ZKF_ERR_CANNOT_OPEN;
    }
    FileInfo info{};
    GetFileInfo(&info);
    auto sound = sound_backend_ != nullptr
                     ? std::make_unique<CDSoundPlayer>(kFilePrebufferFrames, kFirstSoundCodec,
                                                       *sound_backend_)
                     : std::make_unique<CDSoundPlayer>(kFilePrebufferFrames, kFirstSoundCodec);
    // On failure the new player is discarded and sound_ stays null, which OnFrame, Close and
    // PausePlayback check for.
    if (sound->Open(info.sample_rate, info.bits_per_sample, info.channels)) {
        std::lock_guard lock(sound_mutex_);
        sound_ = std::move(sound);
    }
    return 0;
}

bool CFilePlayReader::HasSound() const {
    std::lock_guard lock(sound_mutex_);
    return sound_ != nullptr;
}

bool CFilePlayReader::OnFrame(int kind, runtime::FrameDesc* frame, bool) {
    if (IsVideoKind(kind)) return false;  // the decode thread takes it from the ring
    if (IsSoundKind(kind) && GetXRate() == 0) {
        std::lock_guard lock(sound_mutex_);
        if (sound_ != nullptr) {
            // The frame's kind doubles as the codec number and may change from one frame to the
            // next, so it is set before each push.
            sound_->SetCodec(static_cast<uint32_t>(kind));
            sound_->PushPcm(frame->data, frame->length, 0);
            sound_frames_.fetch_add(1);
        }
    }
    return true;
}

void CFilePlayReader::OnProgress(uint32_t per_mille, uint32_t position_ms) {
    if (progress_) progress_(per_mille, position_ms);
}

void CFilePlayReader::Close() {
    if (decode_ != nullptr) {
        // The decode thread takes its frames from the base's ring, so it ends before the base
        // closes.
        decode_->Terminate(0, true);
        decode_.reset();
    }
    CFileAVSyncReader::Close();
    std::lock_guard lock(sound_mutex_);
    if (sound_ != nullptr) sound_->Stop();
    sound_.reset();
}

void CFilePlayReader::PausePlayback() {
    Pause();
    std::lock_guard lock(sound_mutex_);
    if (sound_ != nullptr) sound_->Pause();
}

void CFilePlayReader::ContinuePlayback() {
    Continue();
}

void CFilePlayReader::SetFlipMode(uint32_t mode) {
    if (decode_ != nullptr) decode_->SetFlipMode(mode);
}

}  // namespace veltro
