// Running commands on a connection, and reading its NOTIFY messages.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/net.h"
#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_events.h"
#include "zandor/ctp/ctp_exchange.h"
#include "zandor/ctp/ctp_manager.h"
#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_copy.h"
#include "common/devtext/ctp_request.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {

// One less than the buffer, so the first receive leaves its last byte free.
constexpr int32_t kFirstReceive = static_cast<int32_t>(kCtpBufferSize) - 1;
constexpr size_t kNotifyReadBytes = 4096;

// The name must be a single word: "cfgsvr" passes, while a null or empty name, or one with a
// space, tab or double quote, is refused.
bool valid_command_name(const char* name) {
    if (!name || !*name) return false;
    const std::string_view n(name);
    return CtpIsSafeValue(n) && n.find_first_of(" \t\"") == std::string_view::npos;
}

// Counts a command that may read the command socket, so a concurrent close
// keeps the socket number until it ends.
class ActiveCommand {
public:
    // The destructor takes the count back on whichever path the command returns, and CloseRetired
    // closes nothing before it is zero.
    explicit ActiveCommand(std::atomic<int32_t>& counter) : counter_(counter) { ++counter_; }
    ~ActiveCommand() { --counter_; }

private:
    std::atomic<int32_t>& counter_;
};

}  // namespace

// The first `received` bytes of the reply are already in `buffer`; the rest is read from the
// command socket. A cookie in the reply becomes the new client id, and a reply without one leaves
// the old id in place.
int32_t CCtpConn::ReadReply(char* buffer, int32_t received, std::string* text,
                            const CtpReplyCallbacks& callbacks) {
    CtpSocketSource source(command_fd_.load());
    CtpReplyResult result =
        CtpReadReply(source, buffer, received, static_cast<uint32_t>(timeout_ms_), callbacks);
    if (!result.cookie.empty()) {
        std::lock_guard lock(text_mutex_);
        client_id_ = result.cookie;
    }
    *text = std::move(result.text);
    return result.code;
}

// Sends one request and waits for its reply, by one of two routes. With a slot, the manager's
// queue sends it and signals when the socket is readable; without one, this thread sends and
// receives itself. A sub-connection has no socket of its own, so it queues on its hub and names
// its device in a Host header.
int32_t CCtpConn::Command(const char* name, std::string* text, const char* extra_headers,
                          const CtpReplyCallbacks& callbacks) {
    if (!valid_command_name(name)) return kCtpInvalidParameter;
    // Without a socket no reply can come: say so now rather than after the
    // command time-out.
    if (command_fd_.load() < 0) {
        text->clear();  // no reply: nothing for a key table to read
        return kCtpNotConnected;
    }
    std::string headers;
    if (parent_) headers = "Host: " + host() + "\r\n";
    if (extra_headers) headers += extra_headers;
    const std::string body = *text;
    // The header may take up to kCtpBufferSize bytes, so the body fits behind it whatever the
    // header's length.
    std::vector<char> request(kCtpBufferSize + body.size());
    int32_t length = CtpBuildRequest(request.data(), kCtpBufferSize, name,
                                     static_cast<int32_t>(body.size()), headers.c_str());
    if (length < 0) return kCtpInvalidParameter;
    const std::string id = client_id();
    // kRightCookie is the top bit, which makes rights_ negative as an int32_t (0x80000000 is
    // -2147483648). The client id is therefore sent as a cookie just while that bit is set.
    if (!id.empty() && rights_.load() < 0) {
        length = CtpAppendCookie(request.data(), kCtpBufferSize, length, id.c_str());
        if (length < 0) return kCtpInvalidParameter;
    }
    std::memcpy(request.data() + length, body.data(), body.size());
    const uint32_t total = static_cast<uint32_t>(length) + static_cast<uint32_t>(body.size());

    ActiveCommand active(active_commands_);
    std::vector<char> buffer(kCtpBufferSize);
    CCtpConn* queue_on = parent_ ? parent_ : this;
    auto manager = manager_.lock();
    CtpRequestSlot* slot = nullptr;
    // On the manager's worker thread the request is not queued and waited for but handled directly
    // below.
    if (manager && !manager->IsWorkerThread()) slot = manager->TakeSlot();
    int32_t result;
    if (slot) {
        slot->kind = kSlotReadable | kSlotException;
        // The slot points into `request`, which outlives its use because this thread waits for the
        // event before returning.
        slot->data = request.data();
        slot->length = total;
        slot->timeout_ms = timeout_ms_;
        manager->QueueRequest(queue_on, slot);
        slot->event.wait();
        // On entry kind held the conditions to wait for; now it holds those that came true, and 0
        // means the time ran out. An exception wins over readable when both are set.
        const uint32_t ready = slot->kind;
        if (ready == 0) {
            result = kCtpTimeout;
        } else if (ready & kSlotException) {
            result = kCtpSocketError;
        } else {
            const int32_t n = RecvWithTimeout(command_fd_.load(), buffer.data(), kFirstReceive, 0);
            if (n == 0) {
                Fire(kCtpEventClosedByDevice);
                result = kCtpClosedByDevice;
            } else {
                result = ReadReply(buffer.data(), n, text, callbacks);
            }
        }
        // Freed only now, so the connection's next request starts after this
        // reply has been read.
        manager->FreeSlot(slot);
    } else {
        const int fd = command_fd_.load();
        // Has to come before the send; later it could discard the start of this request's own
        // reply.
        CtpDropStaleInput(fd, 4000);
        platform::net::Socket borrowed(fd);
        const ssize_t sent = fd >= 0 ? platform::net::send_all(borrowed, request.data(), total,
                                                               static_cast<uint32_t>(timeout_ms_))
                                     : -1;
        // Gives the descriptor back, so that the temporary Socket does not close the connection's
        // socket.
        borrowed.release();
        if (sent != static_cast<ssize_t>(total)) {
            result = kCtpSocketError;
        } else {
            const int32_t n = RecvWithTimeout(fd, buffer.data(), kFirstReceive,
                                              static_cast<uint32_t>(timeout_ms_));
            result = ReadReply(buffer.data(), n, text, callbacks);
        }
    }
    return result;
}

int32_t CCtpConn::ExecCommand(const char* name, std::string* text) {
    return Command(name, text, nullptr, CtpReplyCallbacks{});
}

// A null body is sent as an empty one. The result is the command's code; what the parser found
// shows in the table alone.
int32_t CCtpConn::Query(const char* name, const char* body, CtpKeyTable* table, int32_t count,
                        uint32_t flags) {
    std::string text = body ? body : "";
    const int32_t r = ExecCommand(name, &text);
    CtpParseArgs(text.data(), table, count, flags);
    return r;
}

// The reply text is dropped; the caller gets the code.
int32_t CCtpConn::ExecLine(const char* line) {
    std::string name, body;
    if (!line || !CtpLineToRequest(line, &name, &body)) return kCtpInvalidParameter;
    return ExecCommand(name.c_str(), &body);
}

// Makes one receive of at most 4096 bytes without blocking. notify_stream_ is kept between calls,
// so a message may be completed by a later one.
void CCtpConn::ReadNotify() {
    const int fd = alarm_fd_.load();
    if (fd < 0) return;
    char data[kNotifyReadBytes];
    const ssize_t n = ::recv(fd, data, sizeof data, MSG_DONTWAIT);
    // Nothing to read yet, or interrupted by a signal: the channel stays open. A result of 0 below
    // means that the device closed it.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
        // An attached connection talks on this socket: its talk ends with it,
        // before the socket's number can be reused.
        if (attached()) StopManagerTalk();
        RetireSocket(alarm_fd_);
        CloseRetired();
        return;
    }
    for (const CtpNotifyMessage& m : notify_stream_.feed(data, static_cast<size_t>(n))) {
        CCtpConn* object = this;
        // On a hub, the message's host selects the sub-connection whose handle the event carries.
        // Without a match the hub's own handle is used.
        if (proxy_ && m.kind != kCtpNotifyText && !m.host.empty()) {
            for (const auto& sub : sub_connections()) {
                if (sub->host() == m.host) object = sub.get();
            }
        }
        // These two kinds go out as plain event codes without a record, so they do not depend on
        // the event sink checked below.
        if (m.kind == kCtpNotifyStopService || m.kind == kCtpNotifyReboot) {
            CtpFireEvent(static_cast<int32_t>(m.kind), object->handle());
            continue;
        }
        if (!CtpHasEventSink()) continue;
        if (void* record = CtpMakeNotifyRecord(m, object->handle())) {
            CtpDeliverNotifyRecord(m.kind, record);
        }
    }
}

}  // namespace zandor
