// The media sink: decode thread, bound windows, live sound, snapshots.
#include "veltro/media/channel/media_sink.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "veltro/media/audio/dsound_player.h"

namespace veltro {

// State that a queued window attach needs: the decoder, the bound windows and the settings a new
// decoder gets. It sits behind a shared_ptr apart from the sink, so an event still queued when the
// sink is destroyed can find out that it is gone. The settings are kept here even while no decoder
// runs.
struct CMediaSink::Shared {
    // The decoder lock. Held only for short steps (never while a decode
    // thread is joined), since the GUI thread takes it to attach windows.
    std::mutex mutex;
    std::unique_ptr<CVideoDecDDrawThread> decoder;
    // A QPointer turns null when its widget is destroyed, so an entry can go dead without an
    // unbind. Dead entries stay until the next bind, unbind or replace, and readers of the list
    // must skip them.
    std::vector<QPointer<QWidget>> windows;
    // Pictures keep their shape (letterbox) unless an owner asks otherwise.
    uint32_t display_mode = platform::render::kDisplayKeepAspect;
    uint32_t flip_mode = 0;
    uint32_t jitter_depth = 0;
};

namespace {

// False also when no application object exists; AttachWindowsOnGuiThread then attaches nothing.
bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// GUI thread, decoder lock held: the decoder draws into exactly the bound
// windows, in their order.
void SyncWindowsLocked(CVideoDecDDrawThread& decoder,
                       const std::vector<QPointer<QWidget>>& windows) {
    const auto targets = decoder.Targets();
    // Order counts as well as membership: with targets A, B and windows A, C the loop stops at
    // index 1, everything is detached, then A and C are attached. An equal list returns early, so
    // repeated syncs leave the drawing targets alone.
    bool same = targets.size() == windows.size();
    for (size_t i = 0; same && i < targets.size(); ++i)
        same = targets[i]->Window() == windows[i].data();
    if (same) return;
    decoder.DetachAll();
    for (const auto& window : windows)
        if (window) decoder.AttachWindow(window);
}

}  // namespace

CMediaSink::CMediaSink(runtime::CFrameRing* ring, uint32_t sound_codec, uint32_t prebuffer_frames)
    : ring_(ring),
      shared_(std::make_shared<Shared>()),
      prebuffer_frames_(prebuffer_frames),
      sound_codec_(sound_codec) {}

// Both threads of work end before the members go; a queued attach that runs later fails to lock
// its weak pointer and returns.
CMediaSink::~CMediaSink() {
    StopSound();
    StopDecoding();
}

void CMediaSink::AttachWindowsOnGuiThread() {
    // The window list is read when the lambda runs, not when it is queued, so a late event applies
    // the current bindings. Callers must have released the decoder lock: on the GUI thread the
    // lambda runs at once and takes that same non-recursive mutex.
    std::weak_ptr<Shared> weak = shared_;
    auto attach = [weak] {
        std::shared_ptr<Shared> shared = weak.lock();
        if (!shared) return;
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->decoder) SyncWindowsLocked(*shared->decoder, shared->windows);
    };
    if (OnGuiThread()) {
        attach();
    } else if (QCoreApplication* app = QCoreApplication::instance()) {
        // Posted, never waited for: a worker does not block on the GUI.
        QMetaObject::invokeMethod(app, attach, Qt::QueuedConnection);
    }
}

bool CMediaSink::AttachDecoder() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->decoder) return true;
        auto decoder =
            std::make_unique<CVideoDecDDrawThread>(ring_, nullptr, kLiveMaxWidth, kLiveMaxHeight);
        decoder->SetDisplayMode(shared_->display_mode);
        decoder->SetJitterDepth(shared_->jitter_depth);
        // The decoder is published in the shared state only after Start has returned. If Start
        // throws, the local pointer destroys it and the state still says that none runs.
        try {
            decoder->Start();
        } catch (const runtime::CThreadException&) {
            return false;
        }
        decoder->SetFlipMode(shared_->flip_mode);
        shared_->decoder = std::move(decoder);
    }
    AttachWindowsOnGuiThread();
    return true;
}

void CMediaSink::StopDecoding() {
    std::unique_ptr<CVideoDecDDrawThread> decoder;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Taking the pointer out under the lock makes the sink count as not decoding at once,
        // while the slow stop below runs unlocked. Of two concurrent callers, only one gets the
        // decoder; the other returns.
        decoder = std::move(shared_->decoder);
    }
    if (!decoder) return;
    uint32_t exit_code = 0;
    try {
        decoder->Stop(&exit_code, kSinkStopWaits);
    } catch (const runtime::CThreadException&) {
        // The destructor still stops and joins it.
    }
    decoder.reset();
}

bool CMediaSink::IsDecoding() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->decoder != nullptr;
}

void CMediaSink::SkipToLatestKeyFrame() {
    // The bind paths call this with the decoder lock held, so the order is decoder lock, then ring
    // lock. Taking them the other way round elsewhere could deadlock.
    std::lock_guard<std::mutex> ring_lock(ring_->Mutex());
    ring_->SkipToLatestKeyFrame();
}

void CMediaSink::StartOrAttach(bool start) {
    if (!start) {
        AttachWindowsOnGuiThread();
        return;
    }
    // A decoder refused its thread leaves the windows bound: the caller sees
    // it (IsDecoding), and a later start attaches them.
    (void)AttachDecoder();
}

int CMediaSink::BindWindow(QWidget* window, bool autostart) {
    if (!window) return 0;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        auto& windows = shared_->windows;
        // Dead entries go before the limit is checked: with five entries of which two are
        // destroyed widgets, three remain and the new window fits.
        std::erase_if(windows, [](const QPointer<QWidget>& w) { return w.isNull(); });
        if (std::find(windows.begin(), windows.end(), window) != windows.end()) return 1;
        if (windows.size() >= kMaxSinkWindows) return 0;
        // On the GUI thread the attach happens here, so a refusal can be returned as 0 and the
        // window stays out of the list. From another thread, 1 only means that the window is
        // listed; the attach follows later.
        if (shared_->decoder && OnGuiThread()) {
            if (!shared_->decoder->AttachWindow(window)) return 0;
            windows.emplace_back(window);
            return 1;
        }
        windows.emplace_back(window);
        // Decided under the lock but carried out after it is released; AttachDecoder checks again
        // for a decoder, so two racing binds do not start two.
        start = !shared_->decoder && autostart;
        if (start) SkipToLatestKeyFrame();
    }
    StartOrAttach(start);
    return 1;
}

void CMediaSink::ReplaceWindow(QWidget* window, bool autostart) {
    if (!window) return;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // A running decoder is kept; the sync that follows detaches the former windows and
        // attaches this one.
        shared_->windows.assign(1, QPointer<QWidget>(window));
        start = !shared_->decoder && autostart;
        if (start) SkipToLatestKeyFrame();
    }
    StartOrAttach(start);
}

void CMediaSink::UnbindWindow(QWidget* window) {
    if (!window) return;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        std::erase_if(shared_->windows,
                      [window](const QPointer<QWidget>& w) { return w.isNull() || w == window; });
    }
    // Off the GUI thread, the decoder may keep the window as a target until the queued sync has
    // run.
    AttachWindowsOnGuiThread();
}

void CMediaSink::DetachAll() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->windows.clear();
    }
    StopDecoding();
}

uint32_t CMediaSink::WindowCount() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return static_cast<uint32_t>(std::count_if(shared_->windows.begin(), shared_->windows.end(),
                                               [](const auto& w) { return !w.isNull(); }));
}

void CMediaSink::SetDisplayMode(uint32_t mode) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Stored as well as forwarded, so the value outlives this decoder and AttachDecoder gives it
    // to the next one. Flip mode and jitter depth work alike.
    shared_->display_mode = mode;
    if (shared_->decoder) shared_->decoder->SetDisplayMode(mode);
}

void CMediaSink::SetFlipMode(uint32_t mode) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->flip_mode = mode;
    if (shared_->decoder) shared_->decoder->SetFlipMode(mode);
}

void CMediaSink::SetJitterDepth(uint32_t frames) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->jitter_depth = frames;
    if (shared_->decoder) shared_->decoder->SetJitterDepth(frames);
}

int CMediaSink::RequestSnapshot(const std::string& path) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->decoder ? shared_->decoder->RequestSnapshot(path) : 0;
}

CVideoDecDDrawThread::Stats CMediaSink::DecoderStats() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->decoder ? shared_->decoder->GetStats() : CVideoDecDDrawThread::Stats{};
}

// Can differ from WindowCount while an attach is still queued.
uint32_t CMediaSink::DecoderWindowCount() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->decoder ? shared_->decoder->AttachedCount() : 0;
}

void CMediaSink::StartSound() {
    std::lock_guard<std::mutex> lock(sound_mutex_);
    if (player_) return;
    auto player = sound_backend_
                      ? std::make_unique<CDSoundPlayer>(prebuffer_frames_, sound_codec_.load(),
                                                        *sound_backend_)
                      : std::make_unique<CDSoundPlayer>(prebuffer_frames_, sound_codec_.load());
    // Without a sound device the sink stays silent.
    if (!player->Open(kSinkSoundRateHz, kSinkSoundBits, kSinkSoundChannels)) return;
    // Set only once Open has succeeded, so a non-null player means open sound, which IsSoundOn
    // relies on.
    player_ = std::move(player);
}

void CMediaSink::PlaySound(const uint8_t* data, uint32_t length) {
    std::lock_guard<std::mutex> lock(sound_mutex_);
    if (!player_ || !data || length == 0) return;
    // The codec is passed on before each push, so a change made by SetSoundCodec without the sound
    // lock takes effect with the next sound.
    player_->SetCodec(sound_codec_.load());
    player_->PushPcm(data, length, 0);
}

void CMediaSink::StopSound() {
    std::lock_guard<std::mutex> lock(sound_mutex_);
    if (!player_) return;
    player_->Stop();
    player_.reset();
}

bool CMediaSink::IsSoundOn() const {
    std::lock_guard<std::mutex> lock(sound_mutex_);
    return player_ != nullptr;
}

void CMediaSink::SetSoundCodec(uint32_t codec_id) {
    sound_codec_ = codec_id;
}

uint32_t CMediaSink::SoundCodec() const {
    return sound_codec_.load();
}

void CMediaSink::SetSoundBackend(platform::sound::SoundBackend* backend) {
    std::lock_guard<std::mutex> lock(sound_mutex_);
    // An open player keeps the backend it was made with; the new one is used from the next
    // StartSound that creates a player.
    sound_backend_ = backend;
}

}  // namespace veltro
