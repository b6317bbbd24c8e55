// The control's playback members: the record search on a playback device
// and the playback of local files, "PLAY" streams and the device's
// recordings in the control's player window: the one the control embeds
// (InitFor 101), else a top-level window of the members' own.
//
// One object per control; the control's dispatch table forwards the members
// to it 1:1. Records travel as bytes: a search request of 32 bytes, a
// playback request of 20 (an entry of the list), the record list returned.
//
// Each control has its own playback session, made for its current playback
// device: when GetSearchListRecord replaces the device, the session that
// borrowed the old device's connection goes with it, and the next
// PlayRemoteFile makes a new one. A search naming the device already
// connected (same server, serial number, user and password; the host's next
// page) keeps that device and its link and ends only the session.
//
// PlayServerFile looks the host name up, connects and reads the host's reply
// on a worker of its own (without a name server, or with a slow host, that
// takes seconds) and starts the stream on the GUI thread once the reply is
// there; a later PlayFile, PlayServerFile, PlayRemoteFile or StopPlayFile
// wins over an open still on its worker and ends that worker's connect or
// reply wait. The workers are joined when the members go.
//
// Threads: members may be called from any thread. Device work (connecting,
// searching, the session's commands) runs on the caller's thread under the
// object's lock; window work runs on the GUI thread (a blocking queued call
// from other threads), never while the lock is held, so the GUI thread may
// call members too. The window's buttons reach the session under the same
// lock, and not at all once the session is gone. Without a window of the
// control's, the members' own is created on first use.
//
// The control's window stays the control's: the members never delete it and
// stop using it once it is destroyed (they then show nothing, since a
// control that destroyed its window is going).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <QPointer>

#include "veltro/ui/player/file_player_ctl.h"

namespace veltro {

class CP2pDeviceBase;
class CP2pPlayback;

// The player window's place and size when it is created.
inline constexpr int kPlayerWindowLeft = 150;
inline constexpr int kPlayerWindowTop = 100;
inline constexpr int kPlayerWindowWidth = 704;
inline constexpr int kPlayerWindowHeight = 600;
// GetSearchListRecord's failure (and its answer to a search of none).
inline constexpr int32_t kSearchFailed = 1;

// Looks a host name up: its IPv4 address, or nothing.
using HostResolver = std::function<std::optional<uint32_t>(const std::string& host)>;

class PlaybackMembers {
public:
    // A number (1: failure, or no search asked) or the record list.
    using SearchResult = std::variant<int32_t, std::vector<uint8_t>>;

    PlaybackMembers();
    ~PlaybackMembers();
    PlaybackMembers(const PlaybackMembers&) = delete;
    PlaybackMembers& operator=(const PlaybackMembers&) = delete;

    // The rendezvous server used when a call names none.
    void SetDefaultServer(const std::string& server);
    // What the window shows its messages with (set on the window when it is
    // created; GUI thread).
    void SetNotifier(PlayerNotifier notifier) { notifier_ = std::move(notifier); }
    // The control's embedded player window, used from now on (GUI thread;
    // null changes nothing). A window of the members' own, made before,
    // goes, and with it the device session that drew into it (the device
    // stays): the next PlayRemoteFile makes a new one for this window.
    void SetPlayerWindow(CFilePlayerCtl* window);
    // Replaces the name look-up of PlayServerFile (tests; null restores it).
    void SetHostResolver(HostResolver resolver);

    // Connects a new playback device (replacing the previous one); with a
    // search request (32 bytes) also searches its recordings by time.
    SearchResult GetSearchListRecord(const std::string& svr, const std::string& sHost,
                                     const std::string& sUser, const std::string& sPswd,
                                     std::span<const uint8_t> condition);
    void PlayFile(uint32_t devId, uint32_t bLocal, const std::string& sFileName);
    void PlayServerFile(const std::string& sServerHost, uint16_t port, const std::string& sFile);
    // An empty condition makes the session only; else a playback request.
    void PlayRemoteFile(uint32_t devId, std::span<const uint8_t> condition);
    void StopPlayFile(uint32_t devId, int32_t IsLocal);

    // For the control and tests.
    CFilePlayerCtl* PlayerWindow() const { return window_.data(); }
    CP2pDeviceBase* PlaybackDevice() const;
    // Playback devices (links) made so far.
    uint64_t DevicesMade() const { return devices_made_.load(); }
    CP2pPlayback* Session() const;

private:
    class SessionControl;
    struct Lookup;

    // A new open or a stop: earlier workers stop waiting and their opens
    // are dropped. Returns the new open's generation.
    uint64_t SupersedeOpens();
    // Joins the look-ups that have ended (all of them, told to end, with
    // `all`).
    void JoinLookups(bool all);

    // Creates the window when needed, shows it and brings it to the top (GUI
    // thread). Null once the control's window is gone.
    CFilePlayerCtl* ShowWindow();
    // The session and the device taken out (under the lock), then stopped
    // and closed outside it: closing a link can take seconds.
    struct Retired {
        std::shared_ptr<CP2pPlayback> session;
        std::shared_ptr<CP2pDeviceBase> device;
    };
    Retired RetireLocked();
    // The session alone; the device and its link stay.
    Retired RetireSessionLocked();
    static void Finish(Retired retired);

    mutable std::mutex mutex_;
    std::string default_server_;
    std::shared_ptr<CP2pDeviceBase> device_;
    // What the device was made for: a search naming the same keeps its link.
    struct DeviceKey {
        std::string server, host, user, password;
        friend bool operator==(const DeviceKey&, const DeviceKey&) = default;
    };
    DeviceKey device_key_;
    std::atomic<uint64_t> devices_made_{0};
    // Shared so that a caller can hand its sink a window outside the lock;
    // only used for link commands under the lock.
    std::shared_ptr<CP2pPlayback> session_;
    // The window drives the session through this; it holds it weakly.
    std::shared_ptr<SessionControl> control_;
    bool started_ = false;
    // GUI thread only.
    QPointer<CFilePlayerCtl> window_;
    // The window is the control's (never deleted here, never replaced).
    bool embedded_ = false;
    PlayerNotifier notifier_;

    // PlayServerFile's look-ups; the opens they post go to `gui_` (made on
    // the GUI thread), so none runs once the members are gone.
    std::unique_ptr<QObject> gui_;
    std::atomic<uint64_t> open_generation_{0};
    std::mutex lookup_mutex_;
    HostResolver resolver_;
    std::list<std::unique_ptr<Lookup>> lookups_;
};

}  // namespace veltro
