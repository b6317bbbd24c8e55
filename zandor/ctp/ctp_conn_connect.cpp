// Connecting, logging in, the alarm channel and sub-connections of a hub.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/net.h"
#include "platform/base/random.h"
#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_events.h"
#include "zandor/ctp/ctp_exchange.h"
#include "zandor/ctp/ctp_manager.h"
#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_copy.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {

// Separates wrong credentials from the other failures, which are reported as a failed connect.
int32_t login_failure_event(int32_t code) {
    return code == kCtpReplyUnauthorized ? kCtpEventLoginRefused : kCtpEventConnectFailed;
}

// OpenSocket makes the socket non-blocking for the wait on connect; login and commands then use it
// in blocking mode. If the flags cannot be read, the mode stays as it is.
void set_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

// Printable characters without the space and the double quote, which a body
// reader takes as separator or strips, and without ':' and '=', which it
// skips in front of a value.
std::string CtpMakeConnectionId() {
    static constexpr char kAlphabet[] =
        "!#$%&'()*+,-./0123456789;<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
        "abcdefghijklmnopqrstuvwxyz{|}~";
    std::string id;
    for (size_t i = 0; i < kNewConnIdLength; ++i) {
        // The alphabet has 91 characters and sizeof also counts the terminator, so the subtraction
        // keeps a zero byte out of the id.
        id += kAlphabet[platform::random_below(sizeof kAlphabet - 1)];
    }
    return id;
}

// Prepares the command socket. A sub-connection borrows its hub's socket, address and rights, as
// its Login does nothing. Otherwise the host is resolved and a non-blocking connect is started, so
// 0 means under way, not connected: WaitConnected or the queued request of AsyncConnect sees the
// end of it.
int32_t CCtpConn::OpenSocket() {
    if (parent_) {
        command_fd_ = parent_->command_fd();
        std::lock_guard lock(text_mutex_);
        peer_ip_ = parent_->peer_ip_;
        port_ = parent_->port_;
        peer_text_ = parent_->peer_text();
        rights_ = parent_->rights();
        return 0;
    }
    std::string host;
    uint16_t port;
    {
        // Copied out so that text_mutex_ is not held during the name lookup, which may take long.
        std::lock_guard lock(text_mutex_);
        host = host_;
        port = port_;
    }
    uint32_t ip = 0;
    if (!CtpResolveHost(host.c_str(), &ip)) {
        std::lock_guard lock(text_mutex_);
        peer_text_.clear();
        return kCtpHostUnresolved;
    }
    {
        std::lock_guard lock(text_mutex_);
        peer_ip_ = ip;
    }
    // The old socket leaves command_fd_ before the new one is created, so a reconnect does not
    // lose track of it.
    RetireSocket(command_fd_);
    CloseRetired();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kCtpNoSocket;
    state_ = kConnConnecting;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Turns off Nagle's algorithm, which could hold back small requests while earlier data is
    // unacknowledged.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const sockaddr_in sa = platform::net::Endpoint{ip, port}.to_sockaddr();
    // EINPROGRESS is the normal answer of a non-blocking connect. Other errors end here, before
    // command_fd_ is set.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) < 0 &&
        errno != EINPROGRESS) {
        ::close(fd);
        return kCtpHostDown;
    }
    command_fd_ = fd;
    return 0;
}

// Waits for the connect through the manager's queue (or directly without a
// manager); 0 when connected.
int32_t CCtpConn::WaitConnected() {
    uint32_t ready = 0;
    auto manager = manager_.lock();
    CtpRequestSlot* slot = manager ? manager->TakeSlot() : nullptr;
    if (slot) {
        slot->kind = kSlotWritable | kSlotException | kSlotConnect;
        slot->timeout_ms = timeout_ms_;
        manager->QueueRequest(this, slot);
        slot->event.wait();
        // Read before FreeSlot, after which the slot may serve another request.
        ready = slot->kind;
        manager->FreeSlot(slot);
    } else {
        const int fd = command_fd_.load();
        if (fd >= 0 && platform::net::poll_writable(fd, static_cast<uint32_t>(timeout_ms_)) > 0) {
            int error = 0;
            // A socket also turns writable when its connect has failed; SO_ERROR tells the two
            // apart, with 0 for success.
            socklen_t len = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            if (error == 0) ready = kSlotWritable;
        }
    }
    return (ready & kSlotWritable) ? 0 : kCtpHostDown;
}

// Connects and logs in on the calling thread, and returns when the login has ended. An attached,
// connecting or already connected connection is refused by code, except that kConnectReconnect
// allows a connected one to connect again.
int32_t CCtpConn::Connect(int32_t flags) {
    if (attached_.load()) return kCtpAttached;
    const int32_t s = state_.load();
    if (s == kConnConnecting) return kCtpBusy;
    if (s == kConnConnected && !(flags & kConnectReconnect)) return kCtpOtherError;
    if (s == kConnLost && !(flags & kConnectReconnect)) {
        // A lost connection turns a plain call into a reconnect with the flags of its last
        // connect: stored flags 2 (alarm) become 2 | 4 = 6. The flags passed in are not used.
        return Connect((connect_flags_.load() & ~kConnectAsync) | kConnectReconnect);
    }
    // Stored before Login, which reads them to choose between first connect and reconnect and to
    // decide on the alarm channel.
    connect_flags_ = flags & ~kConnectAsync;
    attached_ = 0;
    idle_seconds_ = 0;
    if (const int32_t r = OpenSocket(); r != 0) return r;
    state_ = kConnConnecting;
    // A sub-connection skips the wait, because it uses the hub's socket.
    if (!parent_) {
        Fire(kCtpEventConnecting);
        if (WaitConnected() != 0) {
            RetireSocket(command_fd_);
            CloseRetired();
            state_ = kConnIdle;
            Fire(kCtpEventConnectFailed);
            return kCtpHostDown;
        }
        set_blocking(command_fd_.load());
    }
    const int32_t r = Login();
    if (r != 0) {
        CloseSockets();
        // A failed reconnect goes back to lost, so a later plain Connect tries a reconnect again;
        // a failed first connect ends idle.
        state_ = (flags & kConnectReconnect) ? kConnLost : kConnIdle;
        Fire(login_failure_event(r));
    } else {
        state_ = kConnConnected;
        Fire((flags & kConnectReconnect) ? kCtpEventReconnected : kCtpEventConnected);
    }
    return r;
}

// Starts a connect and returns. Once the checks are passed the result is 0 even if the start
// fails: the outcome comes as an event and in async_result(). It needs a running manager, since
// the rest happens in AsyncConnectDone.
int32_t CCtpConn::AsyncConnect(int32_t flags) {
    auto manager = manager_.lock();
    if (!manager || !manager->running()) return kCtpOtherError;
    if (attached_.load()) return kCtpAttached;
    const int32_t s = state_.load();
    if (s == kConnConnecting) return 0;
    if (s == kConnConnected && !(flags & kConnectReconnect)) return kCtpOtherError;
    if (s == kConnLost && !(flags & kConnectReconnect)) {
        // Stored flags 2 become 2 | 1 | 4 = 7: alarm, asynchronous, reconnect.
        return AsyncConnect(connect_flags_.load() | kConnectAsync | kConnectReconnect);
    }
    if (manager->HasConnectPending(this)) return 0;
    attached_ = 0;
    connect_flags_ = flags | kConnectAsync;
    if (const int32_t r = OpenSocket(); r != 0) {
        async_result_ = r;
        state_ = kConnIdle;
        Fire(kCtpEventConnectFailed);
        return 0;
    }
    state_ = kConnConnecting;
    Fire(kCtpEventConnecting);
    // A sub-connection queues on its hub, so the connection given to the callback may not be the
    // one connecting. That is why `this` also travels as the context.
    CCtpConn* queue_on = parent_ ? parent_ : this;
    if (!manager->QueueCallbackRequest(queue_on, kSlotWritable | kSlotException | kSlotConnect,
                                       &CCtpConn::AsyncConnectDone, this, timeout_ms_, nullptr,
                                       0)) {
        async_result_ = kCtpOtherError;
        state_ = kConnIdle;
        Fire(kCtpEventConnectFailed);
    }
    return 0;
}

// Finishes an asynchronous connect. The first argument is ignored because it may be the hub; the
// context names the connection. A time-out, or flags without kSlotWritable, counts as a socket
// error and skips the login.
void CCtpConn::AsyncConnectDone(CCtpConn*, bool timed_out, uint32_t flags, void* context) {
    auto* conn = static_cast<CCtpConn*>(context);
    const int32_t connect_flags = conn->connect_flags_.load();
    int32_t r;
    if (!timed_out && (flags & kSlotWritable)) {
        // The hub's socket is left alone here, as a sub-connection merely borrows it.
        if (!conn->parent_) set_blocking(conn->command_fd_.load());
        r = conn->Login();
        if (r != 0) conn->CloseSockets();
    } else {
        r = kCtpSocketError;
        conn->CloseSockets();
    }
    conn->async_result_ = r;
    if (r == 0) {
        conn->Fire((connect_flags & kConnectReconnect) ? kCtpEventReconnected : kCtpEventConnected);
        conn->state_ = kConnConnected;
    } else {
        conn->Fire(login_failure_event(r));
        conn->state_ = (connect_flags & kConnectReconnect) ? kConnLost : kConnIdle;
    }
}

// Authenticates on the command socket, then loads what the connection needs. A first connect reads
// the device information, or on a hub its name and device list; a reconnect keeps those and
// restores the links. The alarm channel comes last, because its setalrm request carries the client
// id obtained here. A sub-connection has nothing to do, since its hub is logged in.
int32_t CCtpConn::Login() {
    if (parent_) return 0;
    std::string user, password, oem;
    {
        std::lock_guard lock(text_mutex_);
        user = user_;
        password = password_;
        oem = oem_id_;
    }
    const int32_t flags = connect_flags_.load();
    if (!user.empty()) {
        std::string text = "-login " + user + ":" + password + "\r\n-oemid " + oem + "\r\n\r\n";
        char client_id[kClientIdSize] = {};
        int32_t right = 0;
        CtpKeyTable keys[] = {
            {"clientid", kCtpKeyChars, client_id, sizeof client_id, nullptr},
            {"right", kCtpKeyInt, &right, 0, nullptr},
        };
        // Runs directly on the socket and not through Command, so no cookie of an earlier login is
        // added. The client id and rights change after success alone.
        const int32_t r = CtpExchangeQuery(command_fd_.load(), "cfgusr", &text, keys, 2, 0, nullptr,
                                           static_cast<uint32_t>(timeout_ms_));
        if (r != 0) return r;
        std::lock_guard lock(text_mutex_);
        client_id_ = client_id;
        rights_ = right;
    } else {
        {
            std::lock_guard lock(text_mutex_);
            // Without a user name the password field holds a client id. It must be stored, and the
            // cookie bit set, before the query, because Command adds the cookie when the id is not
            // empty and rights_ is negative.
            client_id_ = password;
        }
        rights_ = static_cast<int32_t>(kRightCookie);
        int32_t right = 0;
        CtpKeyTable keys[] = {{"right", kCtpKeyInt, &right, 0, nullptr}};
        const int32_t r = Query("attachclt", "", keys, 1, 0);
        if (r != 0) return r;
        // The device's answer replaces the temporary cookie bit and so decides whether later
        // commands still carry the cookie.
        rights_ = right;
    }
    int32_t result = 0;
    if (flags & kConnectReconnect) {
        if (proxy_) {
            for (const auto& sub : sub_connections()) {
                // Sub-connections that are idle or connecting are left as they are. The results of
                // these calls do not affect the hub's login.
                if (sub->state() > kConnConnecting) {
                    sub->Connect((sub->connect_flags_.load() & ~kConnectAsync) | kConnectReconnect);
                }
            }
        } else {
            // The reply text is not used; its code shows whether the device answers commands on
            // the new socket.
            std::string text = "-list\r\n\r\n";
            result = ExecCommand("cfgsvr", &text);
        }
    } else {
        {
            std::lock_guard lock(text_mutex_);
            peer_text_ = platform::net::format_ipv4(peer_ip_);
        }
        if (proxy_) {
            std::string text;
            char name[40] = {};
            CtpKeyTable keys[] = {{"-name", kCtpKeyChars, name, sizeof name, nullptr}};
            result = CtpExchangeQuery(command_fd_.load(), "proxyinfo", &text, keys, 1, 0, nullptr,
                                      static_cast<uint32_t>(kCtpDefaultTimeoutMs));
            {
                std::lock_guard lock(text_mutex_);
                proxy_name_ = name;
            }
            if (result == 0) result = ListSubConnections();
        } else {
            result = ReadDeviceInfo();
        }
    }
    // The result is not checked: a connection whose alarm channel cannot be opened still counts as
    // logged in.
    if (result == 0 && !parent_ && (flags & kConnectAlarm)) OpenAlarmChannel();
    return result;
}

// Fills a local record and copies it in at the end. text_mutex_ cannot be held during the query,
// because Command takes it too. Fields missing from the reply stay zero, and info_ is replaced
// whatever the code.
int32_t CCtpConn::ReadDeviceInfo() {
    CtpDeviceInfo info{};
    CtpKeyTable keys[] = {
        {"-svrname", kCtpKeyChars, info.name, sizeof info.name, nullptr},
        {"-svrno", kCtpKeyChars, info.serial, sizeof info.serial, nullptr},
        {"-versoft", kCtpKeyChars, info.software_version, sizeof info.software_version, nullptr},
        {"-pubtime", kCtpKeyChars, info.release_time, sizeof info.release_time, nullptr},
        {"-verhard", kCtpKeyChars, info.hardware_version, sizeof info.hardware_version, nullptr},
        {"-model", kCtpKeyChars, info.model, sizeof info.model, nullptr},
        {"-typeid", kCtpKeyInt, &info.device_type, 0, nullptr},
        {"-hwflags", kCtpKeyInt, &info.hardware_flags, 0, nullptr},
        {"-almin", kCtpKeyInt, &info.alarm_inputs, 0, nullptr},
        {"-almout", kCtpKeyInt, &info.alarm_outputs, 0, nullptr},
        {"-achnamnt", kCtpKeyInt, &info.audio_channels, 0, nullptr},
        {"-chnamnt", kCtpKeyInt, &info.video_channels, 0, nullptr},
    };
    // The count must match the number of rows in the table above.
    const int32_t r = Query("cfgsvr", "-list\r\n\r\n", keys, 12, 0);
    std::lock_guard lock(text_mutex_);
    info_ = info;
    return r;
}

// Gets a second socket to the device and registers it with setalrm. On an attached connection the
// device is first asked to connect back; if that yields no socket, or the connection is not
// attached, this side connects to the peer's address itself.
bool CCtpConn::OpenAlarmChannel() {
    if (parent_) return false;
    RetireSocket(alarm_fd_);
    CloseRetired();
    int fd = -1;
    auto manager = manager_.lock();
    if (attached_.load() && manager) {
        const std::string id = CtpMakeConnectionId();
        {
            std::lock_guard lock(text_mutex_);
            // Stored before the command is sent, since the device may connect back with this id as
            // soon as it has read it.
            newconn_id_ = id;
        }
        std::string text = "-conn_id " + id + "\r\n\r\n";
        if (ExecCommand("newconn", &text) == 0) {
            if (CtpRequestSlot* slot = manager->TakeSlot()) {
                slot->kind = kSlotConnectBack;
                // The slot carries no data to send; it waits up to 7 seconds for the device's
                // connection.
                slot->timeout_ms = kConnectBackTimeoutMs;
                manager->QueueRequest(this, slot);
                slot->event.wait();
                const uint32_t ready = slot->kind;
                manager->FreeSlot(slot);
                // Takes the socket over from incoming_alarm_fd_, so the destructor will not close
                // it as well.
                if (ready & kSlotConnectBack) fd = incoming_alarm_fd_.exchange(-1);
            }
        }
    }
    if (fd < 0) {
        platform::net::Endpoint peer;
        {
            std::lock_guard lock(text_mutex_);
            peer = {peer_ip_, port_};
        }
        platform::net::Socket s = platform::net::tcp_socket();
        if (!s ||
            platform::net::connect_with_timeout(s, peer, static_cast<uint32_t>(timeout_ms_)) != 0) {
            return false;
        }
        // Ownership leaves the Socket here, so fd has to be closed by hand if setalrm fails.
        fd = s.release();
    }
    std::string text = "-clientid " + client_id() + "\r\n\r\n";
    if (CtpExchange(fd, "setalrm", &text, nullptr, static_cast<uint32_t>(timeout_ms_)) != 0) {
        ::close(fd);
        return false;
    }
    // Only now is the socket the network thread's: the setalrm reply is not
    // a NOTIFY message.
    alarm_fd_ = fd;
    return true;
}

// Logs in on a socket that the device opened. When the connection is not idle, -1 comes back
// before fd is touched, so it still belongs to the caller; after that check the connection owns
// it.
int32_t CCtpConn::AttachIncoming(int fd) {
    if (state_.load() != kConnIdle) return -1;
    // Set before Login, because OpenAlarmChannel looks at it to ask for a connect-back.
    attached_ = 1;
    RetireSocket(command_fd_);
    CloseRetired();
    command_fd_ = fd;
    {
        platform::net::Socket borrowed(fd);
        auto peer = platform::net::peer_endpoint(borrowed);
        borrowed.release();
        std::lock_guard lock(text_mutex_);
        // The address comes from the socket, not from SetTarget. If it cannot be read, the earlier
        // address and port stay.
        if (peer) {
            peer_ip_ = peer->ip;
            port_ = peer->port;
        }
    }
    // Without the reconnect flag, Login treats this as a first connect and reads the device
    // information.
    connect_flags_ = kConnectAlarm;
    state_ = kConnConnecting;
    const int32_t r = Login();
    if (r != 0) {
        CloseSockets();
        state_ = kConnIdle;
        Fire(login_failure_event(r));
    } else {
        state_ = kConnConnected;
        Fire(kCtpEventConnected);
    }
    return r;
}

std::shared_ptr<CCtpConn> CCtpConn::CreateSubConnection() {
    std::string oem;
    {
        std::lock_guard lock(text_mutex_);
        oem = oem_id_;
    }
    // The new object keeps a plain pointer to this hub, so the hub must outlive its use.
    return std::make_shared<CCtpConn>(manager_, this, oem);
}

// Asks a hub for its devices and replaces subs_ with one new sub-connection per usable line. Rows
// are collected during the command and turned into objects after it has succeeded, so a failed
// command leaves the old list untouched.
int32_t CCtpConn::ListSubConnections() {
    if (!proxy_) return 0;
    struct Collected {
        std::vector<std::array<std::string, 3>> rows;
    } collected;
    CtpReplyCallbacks callbacks;
    callbacks.context = &collected;
    callbacks.callback = [](const char* line, int32_t, void* context) -> int {
        if (std::strncmp(line, "d ", 2) != 0) return 1;
        std::array<std::string, 3> fields;
        size_t n = 0;
        const char* p = line + 2;
        // "d cam1, Gate, 77" gives "cam1", "Gate" and "77": spaces before a field are skipped and
        // the last one runs to the end of the line. With two fields the third stays empty; "d
        // cam1" has one and is dropped.
        while (n < 3) {
            while (*p == ' ')
                ++p;
            const char* end = std::strchr(p, ',');
            fields[n++].assign(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
            if (!end) break;
            p = end + 1;
        }
        if (n >= 2) static_cast<Collected*>(context)->rows.push_back(fields);
        return 1;
    };
    std::string text;
    int32_t r = Command("listdev", &text, nullptr, callbacks);
    // A reply without content means a hub with no devices, which is a valid, empty list.
    if (r == kCtpReplyNoContent) r = 0;
    if (r != 0) return r;
    std::vector<std::shared_ptr<CCtpConn>> subs;
    for (const auto& row : collected.rows) {
        auto sub = CreateSubConnection();
        std::lock_guard lock(sub->text_mutex_);
        sub->host_ = row[0].substr(0, kHostSize - 1);
        CopyTextBounded(sub->info_.name, row[1], sizeof sub->info_.name);
        CopyTextBounded(sub->info_.serial, row[2], sizeof sub->info_.serial);
        subs.push_back(std::move(sub));
    }
    std::lock_guard lock(subs_mutex_);
    // The finished list goes in under the lock in one step, so sub_connections() returns either
    // the old or the new one.
    subs_ = std::move(subs);
    return 0;
}

}  // namespace zandor
