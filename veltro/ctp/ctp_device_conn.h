// CCtpDeviceConn: a direct CTP device connection of the video control, over
// the camera network library's C interface.
//
// Per video channel it keeps a stream-table entry (channel name, the
// channel's attributes with their "active" word, the main and the sub
// session) and an info entry (preset and cruise-track names); it also keeps
// the reconnect state the control's timers drive: a countdown in seconds, a
// pending-reconnect counter and the reconnect word (bit 30: reconnect with
// the connection's flags plus 1 and 4).
//
// Threads: the control's GUI thread owns it; the library's threads only
// reach it through queued events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "veltro/ctp/ctp_channel_session.h"
#include "zandor/zandor.h"

namespace veltro {

// Connect flags of the library.
inline constexpr int32_t kConnectFlagAsync = 1;
inline constexpr int32_t kConnectFlagAlarm = 2;
inline constexpr int32_t kConnectFlagReconnect = 4;
inline constexpr int32_t kReconnectWithFlags = 1 << 30;
// Stream-mask bits of channel i: 3i started, 3i+1 sound, 3i+2 recording.
inline constexpr uint32_t kMaskStarted = 1;
inline constexpr uint32_t kMaskSound = 2;
inline constexpr uint32_t kMaskRecording = 4;
inline constexpr int32_t kMaxNameEntries = 64;

struct CtpChannelEntry {
    std::string name;
    CtpVChnInfo attributes{};
    std::unique_ptr<CCtpChannelSession> main;
    std::unique_ptr<CCtpChannelSession> sub;
};

struct CtpChannelInfo {
    std::vector<std::string> presets;
    std::vector<std::string> cruise_tracks;
};

class CCtpDeviceConn {
public:
    CCtpDeviceConn();
    ~CCtpDeviceConn();
    CCtpDeviceConn(const CCtpDeviceConn&) = delete;
    CCtpDeviceConn& operator=(const CCtpDeviceConn&) = delete;

    CtpConnection* handle() const { return conn_; }

    // Connects and logs in (blocking); the library's code. On success the
    // login hook runs.
    int32_t Connect(const std::string& host, uint16_t port, const std::string& user,
                    const std::string& password, int32_t flags);
    // For a socket that the device opened (event 219): the login it will use.
    int32_t PrepareIncoming(const std::string& user, const std::string& password);
    // Asynchronous reconnect with the connection's flags plus 1 and 4 (or,
    // `plain`, with flags 2).
    int32_t Reconnect(bool plain);
    // The close hook, then the library's disconnect.
    void Close();

    bool logged_in() const;
    CtpDeviceInfo device_info() const;
    const std::string& host() const { return host_; }
    uint16_t port() const { return port_; }
    bool attached() const { return attached_; }
    bool has_parent() const { return false; }  // the C interface makes no sub-connections
    int32_t channel_count() const { return static_cast<int32_t>(streams_.size()); }
    // The name for recordings (host, or host:port off the standard port).
    std::string RecordingName() const;

    // The main session of `channel`, made when `create` and missing; null
    // when none can be had.
    CCtpChannelSession* MainStream(int32_t channel, bool create);
    CtpChannelEntry* Entry(int32_t channel);
    const CtpChannelInfo* Info(int32_t channel) const;

    // True from an asynchronous connect (or a prepared incoming socket)
    // until its login is reported; taking it clears it.
    bool TakeAwaitedLogin() { return std::exchange(awaiting_login_, false); }

    // Hooks (GUI thread): after a login, before a close.
    void AfterLogin(bool reconnected);
    void BeforeClose(bool reconnecting);

    // Reconnect state, driven by the control.
    int32_t reconnect_countdown = 0;
    int32_t pending_reconnects = 0;
    int32_t reconnect_word = 0;

private:
    void FillTables();
    void ApplySavedMask();
    uint32_t CurrentMask() const;

    CtpConnection* conn_ = nullptr;
    std::string host_;
    uint16_t port_ = 8001;
    std::string user_;
    std::string password_;
    int32_t flags_ = 0;
    bool attached_ = false;
    bool awaiting_login_ = false;
    std::vector<CtpChannelEntry> streams_;
    std::vector<CtpChannelInfo> infos_;
    uint32_t saved_mask_ = 0;
    bool mask_saved_ = false;
};

}  // namespace veltro
