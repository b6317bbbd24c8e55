/*
 * Keeps a connection's target, identity and sockets, and tears the connection down. Text fields
 * are copied in and out under text_mutex_, because login and command replies replace them while
 * other threads may ask. A socket goes in two steps: RetireSocket takes it out of its field and
 * shuts it down, and CloseRetired closes the number once active_commands_ is zero. Close ends talk
 * first, then cancels pending requests, then gives up the sockets.
 */
#include "zandor/ctp/ctp_conn.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "zandor/ctp/ctp_events.h"
#include "zandor/ctp/ctp_manager.h"
#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_copy.h"
#include "zandor/common_names.h"

namespace zandor {

CCtpConn::CCtpConn(std::weak_ptr<CCtpConnManager> manager, CCtpConn* parent,
                   const std::string& oem_id)
    : manager_(std::move(manager)), parent_(parent), oem_id_(oem_id.substr(0, kOemIdSize - 1)) {}

CCtpConn::~CCtpConn() {
    // The talkback must never keep a target that is gone.
    StopManagerTalk();
    CloseSockets();
    CloseRetired();
    const int incoming = incoming_alarm_fd_.exchange(-1);
    if (incoming >= 0) ::close(incoming);
}

namespace {

// The length must be below size, which leaves room for a terminator: a host may have 119
// characters. Null does not fit.
bool fits(const char* value, size_t size) {
    return value && std::strlen(value) < size && CtpIsSafeValue(value);
}

}  // namespace

int32_t CCtpConn::SetTarget(const char* host, uint16_t port, const char* user,
                            const char* password) {
    // A null user or password counts as empty; a null host is refused. The checks come before the
    // first assignment, so a refusal leaves the stored target whole.
    if (!fits(host, kHostSize) || !fits(user ? user : "", kUserSize) ||
        !fits(password ? password : "", kPasswordSize)) {
        return kCtpInvalidParameter;
    }
    std::lock_guard lock(text_mutex_);
    host_ = host;
    user_ = user ? user : "";
    password_ = password ? password : "";
    port_ = port;
    return 0;
}

int32_t CCtpConn::SetLogin(const char* user, const char* password) {
    if (!fits(user ? user : "", kUserSize) || !fits(password ? password : "", kPasswordSize)) {
        return kCtpInvalidParameter;
    }
    std::lock_guard lock(text_mutex_);
    user_ = user ? user : "";
    password_ = password ? password : "";
    return 0;
}

std::string CCtpConn::client_id() const {
    std::lock_guard lock(text_mutex_);
    return client_id_;
}

std::string CCtpConn::peer_text() const {
    std::lock_guard lock(text_mutex_);
    return peer_text_;
}

std::string CCtpConn::host() const {
    std::lock_guard lock(text_mutex_);
    return host_;
}

std::string CCtpConn::newconn_id() const {
    std::lock_guard lock(text_mutex_);
    return newconn_id_;
}

// Takes ownership of fd. A connect-back socket that was not collected yet is closed when a newer
// one replaces it.
void CCtpConn::set_incoming_alarm(int fd) {
    const int old = incoming_alarm_fd_.exchange(fd);
    if (old >= 0) ::close(old);
}

platform::net::Endpoint CCtpConn::peer_endpoint() const {
    std::lock_guard lock(text_mutex_);
    return {peer_ip_, port_};
}

CtpDeviceInfo CCtpConn::device_info() const {
    std::lock_guard lock(text_mutex_);
    return info_;
}

int32_t CCtpConn::GetSID(char* buffer, int32_t size) {
    if (state_.load() != kConnConnected || !buffer || size <= 0) return 0;
    const std::string id = client_id();
    return static_cast<int32_t>(CopyTextBounded(buffer, id, static_cast<size_t>(size)));
}

// The copied shared_ptrs keep the sub-connections alive while a caller walks them, even if
// CloseSockets empties subs_ meanwhile.
std::vector<std::shared_ptr<CCtpConn>> CCtpConn::sub_connections() const {
    std::lock_guard lock(subs_mutex_);
    return subs_;
}

void CCtpConn::Fire(int32_t code) {
    CtpFireEvent(code, handle());
}

void CCtpConn::RetireSocket(std::atomic<int>& field) {
    // The exchange lets one caller win the descriptor; a second one gets -1 and leaves.
    const int fd = field.exchange(-1);
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard lock(retired_mutex_);
    retired_fds_.push_back(fd);
}

void CCtpConn::CloseRetired() {
    std::lock_guard lock(retired_mutex_);
    // While a command runs, the numbers stay listed for a later call.
    if (active_commands_.load() != 0) return;
    for (int fd : retired_fds_)
        ::close(fd);
    retired_fds_.clear();
}

void CCtpConn::CloseSockets() {
    // A reconnect keeps the sub-connections, because Login connects those same objects again.
    if (proxy_ && !(connect_flags_.load() & kConnectReconnect)) {
        std::vector<std::shared_ptr<CCtpConn>> subs;
        {
            // Swapped out first, so subs_mutex_ is not held while the Close calls stop talk and
            // fire events.
            std::lock_guard lock(subs_mutex_);
            subs.swap(subs_);
        }
        for (const auto& sub : subs) {
            if (sub->state() > kConnConnecting) sub->Close();
        }
    }
    if (!parent_) {
        RetireSocket(alarm_fd_);
        RetireSocket(command_fd_);
        CloseRetired();
    } else {
        // A sub-connection shares its hub's socket and closes nothing.
        alarm_fd_ = -1;
        command_fd_ = -1;
    }
}

void CCtpConn::Close() {
    // Cleared first, so that CloseSockets does not take this for a reconnect and drops the
    // sub-connections too.
    connect_flags_ = 0;
    const bool open = command_fd_.load() >= 0;
    auto manager = manager_.lock();
    {
        // Talk goes before the sockets it may borrow, and cannot start again
        // once the state is idle.
        std::lock_guard lock(talk_mutex_);
        if (manager) manager->talk().Stop(talk_target_);
        state_ = kConnIdle;
    }
    if (open) {
        if (manager) manager->CancelPending(this);
        CloseSockets();
        Fire(kCtpEventClosed);
    }
    state_ = kConnIdle;
}

}  // namespace zandor
