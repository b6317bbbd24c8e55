// The transport's thin I/O layer: the UDP sockets, the note queue with its
// wake-up and the one worker thread of the process, around the protocol core.
//
// One mutex guards the core and the socket table. API threads take it for
// each operation and wait on a per-handle condition (with it released) when
// they must block. The worker takes it to hand over datagrams and notes and
// to run the passes; it polls with the mutex released.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "halvex/rudp/core.h"
#include "halvex/rudp/rudp.h"
#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "platform/base/wake.h"

namespace halvex::rudp {

class Runtime final : private CoreOutput {
public:
    Runtime();
    ~Runtime() override;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts the worker: 0 or kErrSystem.
    int start();

    // `fd` becomes a UDP socket of the transport; `owned`: closed with the
    // last transport socket on it; `worker_reads`: the worker reads it
    // (otherwise the owner feeds datagrams through `deliver`).
    Handle add(int fd, bool owned, bool worker_reads);
    int deliver(Handle socket, std::span<const uint8_t> datagram,
                const platform::net::Endpoint& from);
    int listen(Handle socket);
    Handle accept(Handle listener, platform::net::Endpoint* peer);
    int connect(Handle socket, const platform::net::Endpoint& peer);
    int send(Handle socket, int stream, std::span<const ConstBuffer> buffers, int flags,
             bool report_total);
    int receive(Handle socket, int* stream, void* buffer, size_t length, int flags);
    int wait(Handle socket, int stream, int events, uint32_t timeout_ms);
    int wait_many(std::vector<WaitItem>* sockets, std::vector<int>* read_fds,
                  std::vector<int>* write_fds, std::vector<int>* except_fds, uint32_t timeout_ms);
    int set_option(Handle socket, int code, int32_t value);
    int peer_address(Handle socket, platform::net::Endpoint* peer);
    int close(Handle socket);

private:
    struct PortEntry {
        int fd = -1;
        bool owned = false;
        bool worker_reads = false;
        bool connected = false;
        bool broken = false;  // the descriptor went away under us
    };

    // CoreOutput (called with mutex_ held).
    void transmit(PortId port, const platform::net::Endpoint& to,
                  std::span<const uint8_t> datagram) override;
    bool connect_port(PortId port, const platform::net::Endpoint& peer) override;
    void post_note(Handle socket, int stream) override;
    void wake(Handle socket) override;
    void release_port(PortId port) override;

    void worker_main();
    void read_port(PortId port, int fd);
    void read_notes();
    std::shared_ptr<std::condition_variable> waiter_locked(Handle socket);
    int port_fd_locked(Handle socket) const;

    std::mutex mutex_;
    // Our own clock: the worker may still run while static objects of the
    // process are being destroyed at exit.
    platform::SystemClock clock_;
    Core core_;
    std::map<PortId, PortEntry> ports_;
    PortId next_port_ = 1;
    std::map<Handle, std::shared_ptr<std::condition_variable>> waiters_;

    struct Note {
        Handle socket;
        int stream;
    };
    std::vector<Note> notes_;  // posted by the core, taken by the worker
    // The worker's poll wakes for notes and for stop; made by start().
    std::unique_ptr<platform::Wake> wake_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace halvex::rudp
