// The simulated device's CTP/1.0 control service (TCP, default port 8001).
//
// One thread accepts connections; each connection is served by a session on
// its own thread. A session answers login ("cfgusr -login", "attachclt"),
// "cfgsvr", "keepalive", "setalrm" (the connection then becomes an alarm
// channel that receives NOTIFY messages), "newconn" (the device connects back
// to the client) and the commands of its command table. Every thread is
// joined by stop().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/net.h"
#include "tools/devsim/command_table.h"
#include "tools/devsim/device_config.h"

namespace devsim {

class CtpSession;

struct CtpCounters {
    std::atomic<int> sessions{0};
    std::atomic<int> sessions_ended{0};
    std::atomic<int> logins_ok{0};
    std::atomic<int> logins_refused{0};
    std::atomic<int> attaches{0};
    std::atomic<int> keepalives{0};
    std::atomic<int> commands{0};
    std::atomic<int> alarm_channels{0};
    std::atomic<int> connect_backs{0};
    // Connections that stopped reading (kFaultStopReading), and the most
    // bytes one of them has seen waiting unread.
    std::atomic<int> stalled_sessions{0};
    std::atomic<int> unread_bytes{0};
};

class CtpService {
public:
    explicit CtpService(DeviceConfig config);
    ~CtpService();
    CtpService(const CtpService&) = delete;
    CtpService& operator=(const CtpService&) = delete;

    bool start(std::string* error);
    void stop();
    uint16_t port() const { return port_; }

    // Sends NOTIFY messages to every alarm channel, with the configured
    // faults (split writes, two messages per write, an oversize message
    // first). Returns the number of channels written to.
    int push_notify(const std::vector<std::string>& messages);
    // A NOTIFY message of `kind` ("alarm", "reboot", ...) with `body` lines;
    // with `sized` it carries a Content-Length (and `host` a Host header).
    static std::string make_notify(const std::string& kind, const std::string& body,
                                   bool sized = true, const std::string& host = {});

    // Called on a session's thread once the device answered "exit" or "quit"
    // (the firmware update service then takes the port over). Set before
    // start(); without a handler those commands go to the command table.
    void set_stop_handler(std::function<void()> handler) { stop_handler_ = std::move(handler); }
    // Commands served by another side of the device (media and file
    // sessions): called on a session's thread with its socket before the
    // command table; true when it answered. It may keep the thread (to
    // stream on the socket) until the connection or the service ends. Set
    // before start().
    using CommandHook = std::function<bool(CtpSession& session, int fd, const std::string& name,
                                           const std::string& body)>;
    void set_command_hook(CommandHook hook) { command_hook_ = std::move(hook); }
    const CommandHook& command_hook() const { return command_hook_; }
    // What a client sends on an alarm channel (talk): called on the
    // session's thread with each piece received, and with no bytes once the
    // channel ended. Set before start().
    using AlarmInputHook =
        std::function<void(const CtpSession& session, const char* data, size_t bytes)>;
    void set_alarm_input_hook(AlarmInputHook hook) { alarm_input_hook_ = std::move(hook); }
    void alarm_input(const CtpSession& session, const char* data, size_t bytes) {
        if (alarm_input_hook_) alarm_input_hook_(session, data, bytes);
    }
    bool has_stop_handler() const { return static_cast<bool>(stop_handler_); }
    void request_stop_service() { stop_handler_(); }

    const DeviceConfig& config() const { return config_; }
    CtpCounters& counters() { return counters_; }
    const CommandTable& table() const { return table_; }

    // Used by sessions.
    std::string issue_client_id();
    bool known_client_id(const std::string& id);
    void write(int fd, const std::string& bytes, std::mutex& write_mutex);
    void add_alarm_channel(CtpSession* session);
    void remove_session(CtpSession* session);
    void connect_back(const std::string& connection_id);
    bool stopping() const { return stopping_.load(); }

private:
    struct Running {
        std::unique_ptr<CtpSession> session;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void accept_loop();
    void notify_loop();
    void spawn(platform::net::Socket socket, const std::string& hello);
    void reap();

    DeviceConfig config_;
    std::function<void()> stop_handler_;
    CommandHook command_hook_;
    AlarmInputHook alarm_input_hook_;
    CommandTable table_;
    CtpCounters counters_;
    platform::net::Socket listener_;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::thread notifier_;

    std::mutex mutex_;  // sessions, alarm channels, client ids
    std::list<Running> sessions_;
    std::set<CtpSession*> alarm_sessions_;
    std::set<std::string> client_ids_;
    uint32_t next_client_ = 1;
};

}  // namespace devsim
