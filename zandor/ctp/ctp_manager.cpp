/*
 * Keeps the connection list, the fixed pool of request slots and the start and stop of the
 * manager's three threads. A request takes a slot from the pool, joins its connection's pending
 * list and is completed by the worker or by a cancel. Callback slots then go back to the pool at
 * once, while the others go back when their waiter frees them. list_lock_ guards the connections
 * and slot_lock_ guards the pool and the pending lists; the worker takes list_lock_ first when it
 * needs both. Shutdown joins the threads before it empties the containers they use.
 */
#include "zandor/ctp/ctp_manager.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/base/net.h"
#include "platform/base/thread_start.h"
#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_exchange.h"

namespace zandor {

// Members initialise in declaration order, so options_ is already filled when clock_ reads it. The
// slots live in one heap array that is never resized, which keeps pointers to them valid for the
// manager's life.
CCtpConnManager::CCtpConnManager(CtpManagerOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &platform::SystemClock::instance()),
      slots_(std::make_unique<std::array<CtpRequestSlot, kCtpSlotCount>>()) {
    for (CtpRequestSlot& slot : *slots_) {
        slot.in_free_list = true;
        free_.push_back(&slot);
    }
}

CCtpConnManager::~CCtpConnManager() {
    Shutdown();
}

bool CCtpConnManager::Start() {
    // Set before any thread starts, because their loops end as soon as they see it false.
    // last_second_ is also written first, since the network thread then uses it without a lock.
    running_ = true;
    last_second_ = clock_->now_ms() / 1000;
    if (!platform::TryStartThread(worker_, [this] { WorkerMain(); }) ||
        !platform::TryStartThread(network_, [this] { NetworkMain(); }) ||
        !platform::TryStartThread(attacher_, [this] { AttachMain(); })) {
        // A manager without all its threads is no manager: the started ones
        // stop again.
        Shutdown();
        return false;
    }
    worker_id_ = worker_.get_id();
    network_id_ = network_.get_id();
    attacher_id_ = attacher_.get_id();
    return true;
}

void CCtpConnManager::Shutdown() {
    // Only the first call does the work, so the destructor may follow an explicit Shutdown. A
    // second caller returns at once, perhaps before the first has joined the threads.
    if (shut_down_.exchange(true)) return;
    {
        std::lock_guard lock(talk_mutex_);
        talk_closed_ = true;
    }
    if (options_.talk) options_.talk->Shutdown();
    for (const auto& conn : Connections())
        conn->Close();
    {
        // Under the attach thread's lock, so the flag cannot change between
        // its look and its wait (the wake-up would be lost).
        std::lock_guard lock(attach_mutex_);
        running_ = false;
    }
    // Without these signals an idle worker could sleep on for up to 1000 ms and the network thread
    // for up to 500 ms.
    worker_wake_.signal();
    network_wake_.signal();
    attach_cv_.notify_all();
    {
        // Wakes takers waiting for a free slot; they see the shut-down.
        std::lock_guard lock(slot_lock_);
        slot_freed_.notify_all();
    }
    // A failed Start leaves some of these threads never started, hence the joinable checks.
    if (worker_.joinable()) worker_.join();
    if (network_.joinable()) network_.join();
    if (attacher_.joinable()) attacher_.join();
    // With the worker joined, nobody else would complete these requests. Their callbacks run here,
    // on the thread that called Shutdown.
    for (const auto& conn : Connections())
        CancelPending(conn.get());
    for (const CtpHandOver& h : TakeHandOvers())
        ::close(h.socket);
    // This list belongs to the worker and has no lock, so it may be touched only after the join.
    for (const HeldHandOver& h : held_hand_overs_)
        ::close(h.record.socket);
    held_hand_overs_.clear();
    for (auto& job : attach_jobs_)
        ::close(job.second);
    attach_jobs_.clear();
    // Swapping the list out lets connections be closed and destroyed without list_lock_ held. The
    // second Close also reaches connections added since the first round.
    std::vector<std::shared_ptr<CCtpConn>> conns;
    {
        std::unique_lock lock(list_lock_);
        conns.swap(conns_);
    }
    for (const auto& conn : conns)
        conn->Close();
}

std::shared_ptr<CCtpConn> CCtpConnManager::CreateConnection() {
    // The connection gets only a weak reference, so the manager and its connections do not keep
    // each other alive.
    auto conn = std::make_shared<CCtpConn>(weak_from_this(), nullptr, options_.oem_id);
    AddConn(conn);
    return conn;
}

void CCtpConnManager::AddConn(std::shared_ptr<CCtpConn> conn) {
    std::unique_lock lock(list_lock_);
    conns_.push_back(std::move(conn));
}

bool CCtpConnManager::DestroyConn(CCtpConn* conn) {
    // The shared pointer keeps the object alive through Close, which runs without the list lock.
    // The list may change meanwhile, so the entry is searched for again before the erase.
    std::shared_ptr<CCtpConn> held = Find(conn);
    if (!held) return false;
    held->Close();
    std::unique_lock lock(list_lock_);
    auto it = std::find(conns_.begin(), conns_.end(), held);
    if (it != conns_.end()) conns_.erase(it);
    return true;
}

std::shared_ptr<CCtpConn> CCtpConnManager::Find(CCtpConn* conn) {
    std::shared_lock lock(list_lock_);
    for (const auto& c : conns_) {
        // Compares addresses and never dereferences the argument, so a pointer to a connection
        // that is gone simply finds nothing.
        if (c.get() == conn) return c;
    }
    return nullptr;
}

std::vector<std::shared_ptr<CCtpConn>> CCtpConnManager::Connections() {
    std::shared_lock lock(list_lock_);
    return conns_;
}

CtpRequestSlot* CCtpConnManager::TakeSlot() {
    std::unique_lock lock(slot_lock_);
    slot_freed_.wait(lock, [this] { return !free_.empty() || shut_down_.load(); });
    if (shut_down_.load()) return nullptr;
    CtpRequestSlot* slot = free_.head;
    free_.remove(slot);
    slot->in_free_list = false;
    slot->kind = 0;
    slot->data = nullptr;
    slot->length = 0;
    slot->owned.clear();
    slot->context = nullptr;
    slot->callback = nullptr;
    slot->state = 0;
    slot->timeout_ms = 100;
    // Lets the worker notice reuse after it dropped the lock: a watch made for generation 7 skips
    // the slot once it has been taken again as generation 8.
    slot->generation = next_generation_++;
    slot->event.reset();
    return slot;
}

void CCtpConnManager::QueueRequest(CCtpConn* conn, CtpRequestSlot* slot) {
    int caller_sends_to = -1;
    const char* request = nullptr;
    uint32_t request_length = 0;
    int32_t send_timeout_ms = 0;
    {
        std::lock_guard lock(slot_lock_);
        slot->state |= kSlotNotOwned;
        const int fd = conn->command_fd();
        const bool first = conn->pending().empty();
        // Only the head of the list may be on the wire, so that replies match requests in order. A
        // later request waits its turn with the worker.
        if (slot->data && first && fd >= 0 && !slot->callback) {
            // A waiting caller sends its own request, outside the lock: a
            // device that stops reading holds up this caller only.
            slot->state |= kSlotStarted | kSlotCallerSending;
            slot->start_tick = clock_->now_ms();
            caller_sends_to = fd;
            request = slot->data;
            request_length = slot->length;
            send_timeout_ms = std::max(slot->timeout_ms, 100);
        } else if (slot->data && (!first || fd >= 0)) {
            // The worker sends it when it reaches the head (callbacks come
            // from library threads, which must never wait on a device).
            slot->owned.assign(slot->data, slot->data + slot->length);
            slot->data = slot->owned.data();
        } else {
            // Either there are no bytes to send or the first request has no socket to send them
            // on; the slot then just waits for readiness or its time-out.
            slot->data = nullptr;
            slot->length = 0;
        }
        slot->event.reset();
        conn->pending().push_back(slot);
    }
    if (caller_sends_to >= 0) {
        CtpDropStaleInput(caller_sends_to, 1000);
        platform::net::Socket borrowed(caller_sends_to);
        const ssize_t sent = platform::net::send_all(borrowed, request, request_length,
                                                     static_cast<uint32_t>(send_timeout_ms));
        // The descriptor still belongs to the connection, so the wrapper must let go of it before
        // its destructor runs.
        borrowed.release();
        std::lock_guard lock(slot_lock_);
        slot->state &= ~kSlotCallerSending;
        slot->start_tick = clock_->now_ms();  // the reply's time starts once it is sent
        // The send ran without the lock, so a cancel may have taken the slot off the list or
        // completed it. No generation check is needed, as the slot is freed only by this waiting
        // caller. A short count such as 80 of 120 bytes is a failure, as is a negative result.
        if (sent != static_cast<ssize_t>(request_length) && slot->list == &conn->pending() &&
            !(slot->state & kSlotDone)) {
            // A request that did not go out whole is a socket error, not a
            // reply that never came.
            slot->kind = kSlotException;
            slot->state |= kSlotDone;
            slot->event.set();
        }
        slot->data = nullptr;
        slot->length = 0;
    }
    worker_wake_.signal();
}

// Returns false only after shut-down, and the callback is then never run. The caller's bytes are
// copied or dropped before the return, so the buffer need not outlive the call.
bool CCtpConnManager::QueueCallbackRequest(CCtpConn* conn, uint32_t kind,
                                           CtpRequestCallback callback, void* context,
                                           int32_t timeout_ms, const char* data, uint32_t length) {
    CtpRequestSlot* slot = TakeSlot();
    if (!slot) return false;
    slot->kind = kind;
    slot->callback = callback;
    slot->context = context;
    slot->timeout_ms = timeout_ms;
    slot->data = data;
    slot->length = length;
    QueueRequest(conn, slot);
    return true;
}

void CCtpConnManager::FreeSlot(CtpRequestSlot* slot) {
    std::lock_guard lock(slot_lock_);
    if (slot->in_free_list) return;  // a cancelled slot may be freed twice
    // A completed slot stays at the head until its waiter comes here, and the worker starts no
    // later request of that connection before then.
    if (slot->list) slot->list->remove(slot);
    slot->owned.clear();
    slot->data = nullptr;
    slot->in_free_list = true;
    free_.push_back(slot);
    slot_freed_.notify_one();
}

int CCtpConnManager::free_slot_count() {
    std::lock_guard lock(slot_lock_);
    int n = 0;
    for (CtpRequestSlot* s = free_.head; s; s = s->next)
        ++n;
    return n;
}

bool CCtpConnManager::HasPending(CCtpConn* conn) {
    std::lock_guard lock(slot_lock_);
    return !conn->pending().empty();
}

bool CCtpConnManager::HasConnectPending(CCtpConn* conn) {
    std::lock_guard lock(slot_lock_);
    for (CtpRequestSlot* s = conn->pending().head; s; s = s->next) {
        if (s->kind & kSlotConnect) return true;
    }
    return false;
}

void CCtpConnManager::CancelPending(CCtpConn* conn) {
    struct Call {
        CtpRequestCallback callback;
        void* context;
    };
    std::vector<Call> calls;
    {
        std::lock_guard lock(slot_lock_);
        CtpSlotList& pending = conn->pending();
        while (CtpRequestSlot* slot = pending.head) {
            pending.remove(slot);
            slot->owned.clear();
            slot->data = nullptr;
            if (slot->callback) {
                // Copied out because the slot can be taken and overwritten as soon as the lock is
                // released.
                calls.push_back({slot->callback, slot->context});
                slot->in_free_list = true;
                free_.push_back(slot);
                slot_freed_.notify_one();
            } else {
                // The waiter wakes, reports a time-out and frees the slot.
                slot->kind = 0;
                slot->state |= kSlotDone;
                slot->event.set();
            }
        }
    }
    // Run outside the slot lock, so a callback may queue requests.
    for (const Call& c : calls)
        c.callback(conn, true, 0, c.context);
}

bool CCtpConnManager::IsWorkerThread() const {
    // Before Start has stored the id this is false for every caller, since a default id matches no
    // running thread.
    return std::this_thread::get_id() == worker_id_;
}

bool CCtpConnManager::IsLibraryThread() const {
    const auto id = std::this_thread::get_id();
    return id == worker_id_ || id == network_id_ || id == attacher_id_;
}

}  // namespace zandor
