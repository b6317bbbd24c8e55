// The transport's public functions: one runtime per process, started once.
#include <cstring>
#include <memory>
#include <mutex>

#include "halvex/rudp/rudp.h"
#include "halvex/rudp/runtime.h"

namespace halvex::rudp {
namespace {

// Thrown out of the call_once lambda when start() fails, because only an exception leaves the once
// flag unset.
struct StartFailed {};

std::once_flag g_start_once;
// Assigned only after start() has succeeded, so it is non-null whenever initialise() returns kOk.
std::unique_ptr<Runtime> g_runtime;

// The public functions reach the runtime through here, so the first of them to be called starts
// the transport. Null means that the start failed.
Runtime* runtime() {
    return initialise() == kOk ? g_runtime.get() : nullptr;
}

}  // namespace

int initialise() {
    // Threads that arrive during a start wait inside call_once until it ends. The catch also takes
    // exceptions from creating the runtime, so callers see a result code instead.
    try {
        // A start that fails leaves the flag unset, so a later call tries again.
        std::call_once(g_start_once, [] {
            auto rt = std::make_unique<Runtime>();
            if (rt->start() != kOk) throw StartFailed{};
            g_runtime = std::move(rt);
        });
    } catch (...) {
        return kErrSystem;
    }
    return kOk;
}

Handle create() {
    Runtime* rt = runtime();
    if (rt == nullptr) return kErrSystem;
    platform::net::Socket udp = platform::net::udp_socket();
    if (!udp) return kErrSystem;
    // The descriptor passes to the runtime as owned and read by the worker; release_port closes
    // it.
    return rt->add(udp.release(), true, true);
}

Handle create_wrapping(platform::net::Socket udp) {
    if (!udp) return kErrBadArgument;
    Runtime* rt = runtime();
    if (rt == nullptr) return kErrSystem;
    return rt->add(udp.release(), true, true);
}

Handle create_fed(int udp_fd) {
    if (udp_fd < 0) return kErrBadArgument;
    Runtime* rt = runtime();
    if (rt == nullptr) return kErrSystem;
    // Neither owned nor read by the worker: the runtime does not close this descriptor, leaves it
    // out of the poll set and does not connect it to a peer.
    return rt->add(udp_fd, false, false);
}

int deliver(Handle socket, std::span<const uint8_t> datagram, platform::net::Endpoint from) {
    Runtime* rt = runtime();
    return rt == nullptr ? kErrNotSocket : rt->deliver(socket, datagram, from);
}

int listen(Handle socket) {
    Runtime* rt = runtime();
    return rt == nullptr ? kErrNotSocket : rt->listen(socket);
}

Handle accept(Handle listener, platform::net::Endpoint* peer) {
    Runtime* rt = runtime();
    return rt == nullptr ? kErrNotSocket : rt->accept(listener, peer);
}

int connect(Handle socket, platform::net::Endpoint peer) {
    Runtime* rt = runtime();
    return rt == nullptr ? kErrNotSocket : rt->connect(socket, peer);
}

int send(Handle socket, int stream, const void* data, size_t length, int flags) {
    Runtime* rt = runtime();
    if (rt == nullptr) return kErrNotSocket;
    if (length == 0) return kOk;
    const ConstBuffer one{data, length};
    // report_total is false, so success returns 0; send_gather passes true and gets the byte
    // count.
    return rt->send(socket, stream, {&one, 1}, flags, false);
}

int send_gather(Handle socket, int stream, std::span<const ConstBuffer> buffers, int flags) {
    Runtime* rt = runtime();
    return rt == nullptr ? kErrNotSocket : rt->send(socket, stream, buffers, flags, true);
}

int receive(Handle socket, int* stream, void* buffer, size_t length, int flags) {
    Runtime* rt = runtime();
    return rt == nullptr ? kErrNotSocket : rt->receive(socket, stream, buffer, length, flags);
}

int wait(Handle socket, int stream, int events, uint32_t timeout_ms) {
    Runtime* rt = runtime();
    return rt == nullptr ? kErrNotSocket : rt->wait(socket, stream, events, timeout_ms);
}

int wait_many(std::vector<WaitItem>* sockets, std::vector<int>* read_fds,
              std::vector<int>* write_fds, std::vector<int>* except_fds, uint32_t timeout_ms) {
    Runtime* rt = runtime();
    // Not kErrNotSocket, since the lists may name plain descriptors only, with no transport handle
    // among them.
    if (rt == nullptr) return kErrSystem;
    return rt->wait_many(sockets, read_fds, write_fds, except_fds, timeout_ms);
}

int set_option(Handle socket, int code, const void* value, size_t length) {
    if (value == nullptr || length != sizeof(int32_t)) return kErrBadArgument;
    Runtime* rt = runtime();
    if (rt == nullptr) return kErrNotSocket;
    int32_t v;
    // Copied bytewise because value need not be aligned for an int32_t.
    std::memcpy(&v, value, sizeof v);
    return rt->set_option(socket, code, v);
}

int peer_address(Handle socket, platform::net::Endpoint* peer) {
    Runtime* rt = runtime();
    return rt == nullptr ? kErrNotSocket : rt->peer_address(socket, peer);
}

int close(Handle socket) {
    Runtime* rt = runtime();
    return rt == nullptr ? kErrNotSocket : rt->close(socket);
}

}  // namespace halvex::rudp
