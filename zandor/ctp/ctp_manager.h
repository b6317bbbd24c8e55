// CCtpConnManager: the library's network engine.
//
// It holds every connection, a pool of request slots through which commands
// wait for replies, a worker thread that sends queued requests and waits for
// socket readiness, and a network thread that reads NOTIFY messages from the
// alarm sockets, keeps idle connections alive and, when configured, accepts
// connections that devices open towards us. A third thread attaches such
// device connections, so their login never blocks the network thread.
//
// Threads are std::thread members started by Start and joined by Shutdown
// (or the destructor); every thread stops cooperatively. A thread the system
// refuses fails Start, never the process.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/wake.h"
#include "zandor/ctp/ctp_slot.h"
#include "zandor/ctp/ctp_talk_sink.h"

namespace zandor {

class CCtpConn;

// A request's completion by callback, run by the worker outside the slot lock.
struct CtpCompletion {
    std::shared_ptr<CCtpConn> conn;
    CtpRequestCallback callback;
    bool timed_out;
    uint32_t ready;
    void* context;
};

struct CtpManagerOptions {
    int32_t keepalive_seconds = 30;
    // Listen for device connections (port 0: an ephemeral port, see
    // CCtpConnManager::listen_port).
    bool listen = false;
    uint16_t listen_port = 0;
    std::string oem_id;
    platform::Clock* clock = nullptr;  // SystemClock when null
    // Talk of the connections; none when null (StartTalk gives 0).
    std::shared_ptr<CtpTalkSink> talk;
    // Tests: runs on the attach thread, under its lock, each time it is about
    // to wait for work, so a test can stop the manager at that moment.
    std::function<void()> before_attach_wait;
};

inline constexpr int kCtpSlotCount = 512;
inline constexpr int32_t kCtpKeepAliveTimeoutMs = 3000;
inline constexpr size_t kCtpHandOverLimit = 64;
inline constexpr size_t kCtpAttachQueueLimit = 16;

class CCtpConnManager : public std::enable_shared_from_this<CCtpConnManager> {
public:
    explicit CCtpConnManager(CtpManagerOptions options);
    virtual ~CCtpConnManager();
    CCtpConnManager(const CCtpConnManager&) = delete;
    CCtpConnManager& operator=(const CCtpConnManager&) = delete;

    // Starts the threads; call once, after the manager is owned by a
    // shared_ptr. False when the system refused one: the manager is shut
    // down then and takes no connection.
    [[nodiscard]] bool Start();
    // Closes every connection, stops and joins the threads and deletes the
    // connections. Commands still waiting complete as timed out; later
    // commands run without the queue. Must not run on a library thread.
    void Shutdown();
    bool running() const { return running_.load(); }

    // A new registered connection without parent.
    virtual std::shared_ptr<CCtpConn> CreateConnection();
    void AddConn(std::shared_ptr<CCtpConn> conn);
    // Closes and removes a connection; nothing happens when it is not held.
    // Returns whether it was held.
    bool DestroyConn(CCtpConn* conn);
    std::shared_ptr<CCtpConn> Find(CCtpConn* conn);
    std::vector<std::shared_ptr<CCtpConn>> Connections();

    // Takes a free slot, waiting while none is free; nullptr once shut down.
    CtpRequestSlot* TakeSlot();
    void QueueRequest(CCtpConn* conn, CtpRequestSlot* slot);
    bool QueueCallbackRequest(CCtpConn* conn, uint32_t kind, CtpRequestCallback callback,
                              void* context, int32_t timeout_ms, const char* data, uint32_t length);
    void FreeSlot(CtpRequestSlot* slot);
    // Completes every pending request of `conn` as timed out.
    void CancelPending(CCtpConn* conn);
    bool HasPending(CCtpConn* conn);
    bool HasConnectPending(CCtpConn* conn);

    // Talk: one sink for every connection. StartTalk gives 0 without a sink
    // and once the manager is shutting down (talk is stopped first, before
    // any connection closes its sockets).
    int32_t StartTalk(CCtpConn& conn);
    int32_t StopTalk(CCtpConn& conn);
    CtpTalkSink* talk() { return options_.talk.get(); }

    bool IsWorkerThread() const;
    bool IsLibraryThread() const;
    platform::Clock& clock() const { return *clock_; }
    const std::string& oem_id() const { return options_.oem_id; }
    // The bound listening port, 0 without listener.
    uint16_t listen_port() const { return bound_port_.load(); }
    int free_slot_count();

private:
    void WorkerMain();
    // One pass over the connections' first requests; false when nothing is
    // waited for.
    bool WorkerPass();
    // Under the slot lock: completes `slot` with the readiness found (0 for a
    // time-out); callbacks are collected to run after the lock.
    void Complete(const std::shared_ptr<CCtpConn>& conn, CtpRequestSlot* slot, uint32_t ready,
                  std::vector<CtpCompletion>& completions);
    void NetworkMain();
    void AttachMain();
    void TickIdle();
    void KeepAlivePass();
    void HandleAccepted(int fd);
    static void KeepAliveDone(CCtpConn* conn, bool timed_out, uint32_t flags, void* context);
    std::vector<CtpHandOver> TakeHandOvers();

    const CtpManagerOptions options_;
    platform::Clock* const clock_;

    std::shared_mutex list_lock_;
    std::vector<std::shared_ptr<CCtpConn>> conns_;

    std::mutex slot_lock_;
    std::condition_variable slot_freed_;
    std::unique_ptr<std::array<CtpRequestSlot, kCtpSlotCount>> slots_;
    CtpSlotList free_;
    uint64_t next_generation_ = 1;

    std::atomic<bool> running_{false};
    std::atomic<bool> shut_down_{false};
    platform::Wake worker_wake_;
    platform::Wake network_wake_;
    std::thread worker_;
    std::thread network_;
    std::thread attacher_;
    std::thread::id worker_id_;
    std::thread::id network_id_;
    std::thread::id attacher_id_;

    std::mutex hand_over_mutex_;
    std::deque<CtpHandOver> hand_overs_;
    // Connect-back connections not matched yet (worker thread only): a device
    // may connect back before its "newconn" request is queued.
    struct HeldHandOver {
        CtpHandOver record;
        uint32_t since_tick;
    };
    std::vector<HeldHandOver> held_hand_overs_;

    std::mutex attach_mutex_;
    std::condition_variable attach_cv_;
    std::deque<std::pair<std::shared_ptr<CCtpConn>, int>> attach_jobs_;

    std::atomic<uint16_t> bound_port_{0};
    uint32_t last_second_ = 0;

    std::mutex talk_mutex_;  // guards talk_closed_ against StartTalk
    bool talk_closed_ = false;
};

}  // namespace zandor
