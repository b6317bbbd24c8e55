// CCtpConn: one CTP/1.0 control connection to a device.
//
// It connects and logs in, reads the device information, optionally opens the
// alarm channel on which the device pushes NOTIFY messages, runs commands one
// after another through its manager's request queue and reports progress as
// events. States: 0 idle, 1 connecting, 2 connected, 3 lost (reconnect
// pending). The library never reconnects by itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/net.h"
#include "common/devtext/ctp_records.h"
#include "zandor/ctp/ctp_talk_sink.h"
#include "zandor/zandor_ctp.h"
#include "zandor/ctp/ctp_notify.h"
#include "zandor/ctp/ctp_reply_reader.h"
#include "zandor/ctp/ctp_slot.h"

namespace zandor {

class CCtpConnManager;

enum CtpConnState : int32_t {
    kConnIdle = 0,
    kConnConnecting = 1,
    kConnConnected = 2,
    kConnLost = 3,
};

enum CtpConnectFlags : int32_t {
    kConnectAsync = 1,      // an asynchronous connect is running
    kConnectAlarm = 2,      // open the alarm channel after login
    kConnectReconnect = 4,  // re-establish the connection
};

// Rights bits of the login reply ("right").
inline constexpr int32_t kRightUsers = 1;
inline constexpr int32_t kRightConfig = 2;
inline constexpr uint32_t kRightCookie = 0x80000000u;

// Field sizes (the longest value is size - 1 characters).
inline constexpr size_t kOemIdSize = 20;
inline constexpr size_t kUserSize = 32;
inline constexpr size_t kPasswordSize = 20;
inline constexpr size_t kHostSize = 120;
inline constexpr size_t kClientIdSize = 20;
inline constexpr size_t kPeerTextSize = 16;
inline constexpr size_t kNewConnIdLength = 16;

inline constexpr uint16_t kCtpDefaultPort = 8001;
inline constexpr int32_t kCtpDefaultTimeoutMs = 5000;
inline constexpr int32_t kConnectBackTimeoutMs = 7000;

// A connect-back id ("newconn -conn_id", echoed in the device's hello):
// kNewConnIdLength printable characters that the body reader reads back
// unchanged.
std::string CtpMakeConnectionId();

// Where and as whom a connect goes.
struct CtpConnTarget {
    const char* host;
    uint16_t port;
    const char* user;
    const char* password;
};

class CCtpConn {
public:
    CCtpConn(std::weak_ptr<CCtpConnManager> manager, CCtpConn* parent, const std::string& oem_id);
    virtual ~CCtpConn();
    CCtpConn(const CCtpConn&) = delete;
    CCtpConn& operator=(const CCtpConn&) = delete;

    CtpConnection* handle() { return reinterpret_cast<CtpConnection*>(this); }
    static CCtpConn* from_handle(CtpConnection* h) { return reinterpret_cast<CCtpConn*>(h); }

    // Copies host, user and password and stores the port; 1002 when a value
    // does not fit its field or is not a safe value.
    int32_t SetTarget(const char* host, uint16_t port, const char* user, const char* password);
    // Only the login (for a connection that will take a device's socket).
    int32_t SetLogin(const char* user, const char* password);

    // With a target, it is stored only once this call has taken the
    // connection over (state 1): a call refused because a connect is
    // running (14, or 0 for the asynchronous form) or because the
    // connection is connected (15) or attached (16) changes nothing.
    int32_t Connect(int32_t flags, const CtpConnTarget* target = nullptr);
    int32_t AsyncConnect(int32_t flags, const CtpConnTarget* target = nullptr);
    // Removes the talk target, then closes (state 0, event 214 when open).
    void Close();
    // Takes a socket that the device opened towards us; -1 unless idle.
    int32_t AttachIncoming(int fd);
    // Asks the device of an attached connection to open one more connection
    // towards us ("newconn") and waits for it (7 s); 0 and `*fd`, or the
    // failure's code. For media that must travel the device's own links.
    int32_t RequestConnectBack(int* fd);

    // Runs one request: `text` holds the body on entry and the reply text on
    // return. Returns the reply code or a library code (13 at once without a
    // command socket).
    int32_t Command(const char* name, std::string* text, const char* extra_headers,
                    const CtpReplyCallbacks& callbacks);
    int32_t ExecCommand(const char* name, std::string* text);
    int32_t Query(const char* name, const char* body, devtext::KeyTable* table, int32_t count,
                  uint32_t flags);
    // "name -key value ..." as one command.
    int32_t ExecLine(const char* line);

    int32_t GetSID(char* buffer, int32_t size);
    CtpDeviceInfo device_info() const;

    int32_t state() const { return state_.load(); }
    int32_t async_result() const { return async_result_.load(); }
    int32_t rights() const { return rights_.load(); }
    std::string client_id() const;
    std::string peer_text() const;
    uint32_t set_user_data(uint32_t word) { return user_data_.exchange(word), word; }
    uint32_t user_data() const { return user_data_.load(); }
    void set_timeout_ms(int32_t ms) { timeout_ms_ = ms; }
    int32_t timeout_ms() const { return timeout_ms_; }
    bool attached() const { return attached_.load() != 0; }
    bool is_proxy() const { return proxy_; }
    void set_proxy(bool on) { proxy_ = on; }
    CCtpConn* parent() const { return parent_; }
    std::vector<std::shared_ptr<CCtpConn>> sub_connections() const;
    std::string host() const;
    // The device's address and port (after login).
    platform::net::Endpoint peer_endpoint() const;

    // Talk (the manager's CCtpConnManager::StartTalk and StopTalk). Start:
    // 0 unless connected; else starts this connection's talk in `talk`
    // towards the alarm socket (attached) or the peer, with its result.
    // Stop: the result of stopping it. Serialised with Close, so no target
    // stays registered once a connection is closed.
    int32_t StartTalk(CtpTalkSink& talk);
    int32_t StopTalk(CtpTalkSink& talk);

    // Used by the manager.
    int command_fd() const { return command_fd_.load(); }
    int alarm_fd() const { return alarm_fd_.load(); }
    int32_t idle_seconds() const { return idle_seconds_.load(); }
    void add_idle_seconds(int32_t s) { idle_seconds_.fetch_add(s); }
    void reset_idle() { idle_seconds_.store(0); }
    std::string newconn_id() const;
    void set_incoming_alarm(int fd);
    CtpSlotList& pending() { return pending_; }  // under the manager's slot lock
    // Reads what the alarm socket holds and delivers the NOTIFY messages it
    // completes (network thread).
    void ReadNotify();
    std::shared_ptr<CCtpConnManager> manager() const { return manager_.lock(); }

protected:
    virtual int32_t ListSubConnections();
    virtual std::shared_ptr<CCtpConn> CreateSubConnection();
    virtual int32_t Login();
    virtual void CloseSockets();

private:
    int32_t OpenSocket();
    int32_t WaitConnected();
    int32_t ReadDeviceInfo();
    bool OpenAlarmChannel();
    int32_t ReadReply(char* buffer, int32_t received, std::string* text,
                      const CtpReplyCallbacks& callbacks);
    void RetireSocket(std::atomic<int>& field);
    void CloseRetired();
    static void AsyncConnectDone(CCtpConn* conn, bool timed_out, uint32_t flags, void* context);
    void Fire(int32_t code);
    // Under claim_mutex_: the checks of a connect call, then the target and
    // state 1. True when this call goes on (`*prior`: the state it found),
    // else false with the call's result in `*refused`.
    bool ClaimConnect(int32_t* flags, bool async, const CtpConnTarget* target, int32_t* refused,
                      int32_t* prior);
    // StopTalk on the manager's talk, when there is a manager.
    void StopManagerTalk();

    std::weak_ptr<CCtpConnManager> manager_;
    CCtpConn* const parent_;
    bool proxy_ = false;

    // Makes a connect call's state checks and its move to state 1 one step,
    // so that two callers cannot both start (or one change the other's
    // target).
    std::mutex claim_mutex_;
    mutable std::mutex text_mutex_;  // guards the text fields and device info
    std::string oem_id_;
    std::string user_;
    std::string password_;
    std::string host_;
    std::string client_id_;
    std::string peer_text_;
    std::string newconn_id_;
    std::string proxy_name_;
    CtpDeviceInfo info_{};
    uint16_t port_ = kCtpDefaultPort;
    uint32_t peer_ip_ = 0;

    int32_t timeout_ms_ = kCtpDefaultTimeoutMs;
    std::atomic<int32_t> rights_{0};
    std::atomic<int32_t> idle_seconds_{0};
    std::atomic<int> command_fd_{-1};
    std::atomic<int> alarm_fd_{-1};
    std::atomic<int> incoming_alarm_fd_{-1};
    std::atomic<int32_t> connect_flags_{0};
    std::atomic<int32_t> async_result_{0};
    std::atomic<int32_t> state_{kConnIdle};
    std::atomic<int32_t> attached_{0};
    std::atomic<uint32_t> user_data_{0};

    CtpSlotList pending_;
    CtpNotifyStream notify_stream_;  // network thread only

    // Sockets closed while a command may still read them are shut down at
    // once and closed when no command runs, so their numbers are not reused
    // under a reader.
    std::mutex retired_mutex_;
    std::vector<int> retired_fds_;
    std::atomic<int32_t> active_commands_{0};

    mutable std::mutex subs_mutex_;
    std::vector<std::shared_ptr<CCtpConn>> subs_;

    // Held over the state check and the start of talk, and over its removal
    // and the state change in Close.
    std::mutex talk_mutex_;
};

}  // namespace zandor
