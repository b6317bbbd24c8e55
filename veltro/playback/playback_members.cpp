#include "veltro/playback/playback_members.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <thread>

#include "platform/base/net.h"
#include "platform/base/thread_start.h"
#include "platform/base/wake.h"

#include "veltro/device/p2p/p2p_device.h"
#include "veltro/media/channel/media_sink.h"
#include "veltro/media/channel/p2p_media_channel.h"
#include "veltro/playback/playback_records.h"

namespace veltro {
namespace {

// Runs `work` on the GUI thread: at once there, else as a blocking queued
// call (the GUI thread never waits on the caller).
template <class Work>
void OnGuiThread(Work&& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

}  // namespace

// The window's hold on the session: pause, resume, speed and seek go to
// the session under the members' lock while it exists.
class PlaybackMembers::SessionControl final : public DevicePlaybackControl {
public:
    SessionControl(std::mutex& mutex, CP2pPlayback* session) : mutex_(mutex), session_(session) {}
    // The session is going (the members' lock is held).
    void DetachLocked() { session_ = nullptr; }

    int32_t Pause() override {
        return With([](CP2pPlayback& s) { return s.Pause(); });
    }
    int32_t Resume() override {
        return With([](CP2pPlayback& s) { return s.Resume(); });
    }
    int32_t SetRate(int32_t speed_index) override {
        return With([speed_index](CP2pPlayback& s) { return s.SetRate(speed_index); });
    }
    // Seconds from the recording's start.
    int32_t LocateTime(int64_t seconds) override {
        return With([seconds](CP2pPlayback& s) { return s.SelectTime(seconds); });
    }
    void Stop() override {
        With([](CP2pPlayback& s) {
            s.Stop();
            return 0;
        });
    }

private:
    template <class Fn>
    int32_t With(Fn fn) {
        std::lock_guard lock(mutex_);
        return session_ != nullptr ? fn(*session_) : kPlaybackFailed;
    }

    std::mutex& mutex_;
    CP2pPlayback* session_;
};

struct PlaybackMembers::Lookup {
    std::thread thread;
    std::atomic<bool> done{false};
    // Ends the worker's connect or reply wait once its open is superseded.
    platform::Wake cancel;
};

PlaybackMembers::PlaybackMembers() : gui_(std::make_unique<QObject>()) {}

PlaybackMembers::~PlaybackMembers() {
    JoinLookups(true);
    Retired retired;
    {
        std::lock_guard lock(mutex_);
        retired = RetireLocked();
    }
    Finish(std::move(retired));
    // The control's window is the control's to destroy.
    OnGuiThread([this] {
        if (!embedded_) delete window_.data();
    });
}

void PlaybackMembers::SetPlayerWindow(CFilePlayerCtl* window) {
    if (window == nullptr || window == window_) return;
    const QPointer<CFilePlayerCtl> previous = window_;
    const bool owned = !embedded_;
    window_ = window;
    embedded_ = true;
    if (previous == nullptr) return;
    // A device session draws into the previous window's video area: it
    // goes with that window, and the next PlayRemoteFile makes one for this.
    std::shared_ptr<CP2pPlayback> session;
    {
        std::lock_guard lock(mutex_);
        if (control_ != nullptr) control_->DetachLocked();
        control_.reset();
        started_ = false;
        session = std::move(session_);
    }
    if (session != nullptr) session->Stop();
    session.reset();
    previous->StopPlayback();
    previous->ClearDevicePlayback();
    if (owned) delete previous.data();
}

void PlaybackMembers::SetDefaultServer(const std::string& server) {
    std::lock_guard lock(mutex_);
    default_server_ = server;
}

CP2pDeviceBase* PlaybackMembers::PlaybackDevice() const {
    std::lock_guard lock(mutex_);
    return device_.get();
}

CP2pPlayback* PlaybackMembers::Session() const {
    std::lock_guard lock(mutex_);
    return session_.get();
}

PlaybackMembers::Retired PlaybackMembers::RetireSessionLocked() {
    // The window's hold on the session ends first.
    if (control_ != nullptr) control_->DetachLocked();
    control_.reset();
    started_ = false;
    return {std::move(session_), nullptr};
}

PlaybackMembers::Retired PlaybackMembers::RetireLocked() {
    Retired retired = RetireSessionLocked();
    retired.device = std::move(device_);
    device_key_ = {};
    return retired;
}

void PlaybackMembers::Finish(Retired retired) {
    // The session borrows the device's connection: it stops first.
    if (retired.session != nullptr) retired.session->Stop();
    retired.session.reset();
    if (retired.device != nullptr) retired.device->Close();
}

PlaybackMembers::SearchResult PlaybackMembers::GetSearchListRecord(
    const std::string& svr, const std::string& sHost, const std::string& sUser,
    const std::string& sPswd, std::span<const uint8_t> condition) {
    std::string server;
    Retired retired;
    std::shared_ptr<CP2pDeviceBase> kept;
    DeviceKey key;
    {
        std::lock_guard lock(mutex_);
        server = svr.empty() ? default_server_ : svr;
        key = {server, sHost, sUser, sPswd};
        // The next page of the same device's recordings keeps its link: a new
        // one costs a look-up or a hole punch each time. The session goes as
        // with a new device.
        if (device_ != nullptr && device_key_ == key && (device_->GetFlags() & kFlagConnected)) {
            retired = RetireSessionLocked();
            kept = device_;
        } else {
            retired = RetireLocked();
        }
    }
    Finish(std::move(retired));
    const std::optional<CmdSearchRecordReq> request =
        condition.empty() ? std::nullopt : DecodeSearchRequest(condition);
    if (kept != nullptr) {
        if (!request) return kSearchFailed;
        LinkList<CmdGetListSearchReocrdResp> list = kept->SearchRecordsByTime(*request);
        if (list) return EncodeRecordList(*list);
        // The kept link may have broken meanwhile: one new link is tried.
        {
            std::lock_guard lock(mutex_);
            retired = device_ == kept ? RetireLocked() : Retired{};
        }
        Finish(std::move(retired));
    }
    // Connecting and searching take seconds: outside the lock, so the
    // window's buttons (GUI thread) never wait for them.
    auto device = std::make_shared<CP2pDevice>(server, sHost, sUser, sPswd,
                                               std::make_unique<CP2pMediaChannel>());
    ++devices_made_;
    if (device->Connect() != 0) {
        device->Close();
        return kSearchFailed;
    }
    {
        std::lock_guard lock(mutex_);
        retired = RetireLocked();  // another call's device, made meanwhile
        device_ = device;
        device_key_ = key;
    }
    Finish(std::move(retired));
    if (!request) return kSearchFailed;
    // The device stays alive for the search even if another call replaces
    // it meanwhile; its own lock orders the search and a close.
    LinkList<CmdGetListSearchReocrdResp> list = device->SearchRecordsByTime(*request);
    if (!list) return kSearchFailed;
    return EncodeRecordList(*list);
}

CFilePlayerCtl* PlaybackMembers::ShowWindow() {
    if (window_ == nullptr) {
        // The control destroyed its window: it is going, and a window of
        // our own would outlive it.
        if (embedded_) return nullptr;
        auto* window = new CFilePlayerCtl();
        if (notifier_) window->SetNotifier(notifier_);
        window->setWindowFlags(Qt::Window);
        window->setWindowTitle(QString());
        window->setGeometry(kPlayerWindowLeft, kPlayerWindowTop, kPlayerWindowWidth,
                            kPlayerWindowHeight);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->geometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        window_ = window;
    }
    window_->show();
    window_->raise();
    // An embedded window's top-level is the host's to activate.
    if (!embedded_) window_->activateWindow();
    return window_.data();
}

void PlaybackMembers::PlayFile(uint32_t, uint32_t, const std::string& sFileName) {
    SupersedeOpens();
    OnGuiThread([&] {
        CFilePlayerCtl* window = ShowWindow();
        if (window == nullptr) return;
        // A device recording that plays stops first: left running, it would
        // draw into the same video area as the file.
        if (window->InDevicePlayback()) window->StopPlayback();
        window->ClearDevicePlayback();
        window->OpenFile(sFileName);
    });
}

void PlaybackMembers::SetHostResolver(HostResolver resolver) {
    std::lock_guard lock(lookup_mutex_);
    resolver_ = std::move(resolver);
}

uint64_t PlaybackMembers::SupersedeOpens() {
    std::lock_guard lock(lookup_mutex_);
    for (const auto& lookup : lookups_)
        lookup->cancel.signal();
    return ++open_generation_;
}

void PlaybackMembers::JoinLookups(bool all) {
    std::list<std::unique_ptr<Lookup>> ended;
    {
        std::lock_guard lock(lookup_mutex_);
        for (auto it = lookups_.begin(); it != lookups_.end();) {
            if (all) (*it)->cancel.signal();
            if (all || (*it)->done) {
                ended.push_back(std::move(*it));
                it = lookups_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& lookup : ended)
        lookup->thread.join();
}

void PlaybackMembers::PlayServerFile(const std::string& sServerHost, uint16_t port,
                                     const std::string& sFile) {
    const uint64_t generation = SupersedeOpens();
    OnGuiThread([&] { ShowWindow(); });
    JoinLookups(false);
    std::lock_guard lock(lookup_mutex_);
    auto lookup = std::make_unique<Lookup>();
    Lookup* self = lookup.get();
    QObject* gui = gui_.get();
    // The open goes to the window on the GUI thread, with what the worker
    // reached.
    auto open = [this, gui, generation, file = sFile](PlayOpenParam param) {
        QMetaObject::invokeMethod(
            gui,
            [this, generation, file, param = std::move(param)]() mutable {
                // A later open or stop came while the worker connected.
                if (generation != open_generation_.load()) return;
                if (CFilePlayerCtl* window = ShowWindow())
                    window->OpenServerStream(file, std::move(param));
            },
            Qt::QueuedConnection);
    };
    const bool started = platform::TryStartThread(
        self->thread, [self, open, host = sServerHost, port, file = sFile, resolve = resolver_] {
            PlayOpenParam param;
            param.host = host;
            param.port = port;
            param.resolved = true;
            // A name too long for the open parameter is refused at open.
            if (host.size() <= kPlayHostMaxChars)
                param.address = resolve ? resolve(host) : platform::net::resolve_ipv4(host);
            param.connection =
                std::make_shared<PlayConnection>(ConnectPlayStream(file, param, self->cancel.fd()));
            open(std::move(param));
            self->done = true;
        });
    if (!started) {
        // Without a worker the stream cannot be reached: the window says so
        // as for a server that does not answer.
        PlayOpenParam param;
        param.host = sServerHost;
        param.port = port;
        param.resolved = true;
        auto unreached = std::make_shared<PlayConnection>();
        unreached->result = kPlayCannotConnect;
        param.connection = std::move(unreached);
        open(std::move(param));
        return;
    }
    lookups_.push_back(std::move(lookup));
}

void PlaybackMembers::PlayRemoteFile(uint32_t, std::span<const uint8_t> condition) {
    const uint64_t generation = SupersedeOpens();
    // Dereferenced on the GUI thread only, where the control may destroy its
    // window between two of these calls.
    QPointer<CFilePlayerCtl> window;
    bool shown = false;
    OnGuiThread([&] {
        window = ShowWindow();
        shown = window != nullptr;
    });
    if (!shown) return;
    std::shared_ptr<CP2pPlayback> session;
    std::weak_ptr<DevicePlaybackControl> control;
    std::optional<CmdPlayBackReq> request;
    bool first_request = false;
    {
        std::lock_guard lock(mutex_);
        if (device_ == nullptr) return;
        if (!started_) {
            if (control_ != nullptr) control_->DetachLocked();
            session_ =
                std::make_shared<CP2pPlayback>(*device_, std::make_unique<CP2pMediaChannel>());
            control_ = std::make_shared<SessionControl>(mutex_, session_.get());
        }
        if (condition.empty()) return;
        request = DecodePlaybackRequest(condition);
        if (!request) return;
        first_request = !started_;
        started_ = true;
        session = session_;
        control = control_;
    }
    if (first_request) {
        if (CMediaSink* sink = session->GetMediaSink())
            OnGuiThread([&] {
                if (window != nullptr) sink->ReplaceWindow(window->VideoWindow(), false);
            });
    }
    OnGuiThread([&] {
        if (window != nullptr)
            window->OpenDevicePlayback(control, DateWord(*request), TimeWord(*request),
                                       request->duration);
    });
    int32_t played = 0;
    {
        std::lock_guard lock(mutex_);
        // Unless the device was replaced meanwhile.
        if (session_ != session) return;
        played = session_->Play(*request);
    }
    if (played == 0) return;
    // A recording that did not start is not shown as playing: the window
    // stops, unless another open or a stop came meanwhile.
    OnGuiThread([&] {
        if (window != nullptr && generation == open_generation_.load() &&
            window->InDevicePlayback())
            window->StopPlayback();
    });
}

void PlaybackMembers::StopPlayFile(uint32_t, int32_t) {
    SupersedeOpens();
    {
        std::lock_guard lock(mutex_);
        if (session_ != nullptr) session_->Stop();
    }
    OnGuiThread([&] {
        if (window_ == nullptr) return;
        window_->StopPlayback();
        window_->ClearDevicePlayback();
    });
}

}  // namespace veltro
