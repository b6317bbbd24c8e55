/*
 * Runs a derived class's Run on its own thread and feeds it numeric commands through a queue and
 * an auto-reset event. Start fills in the thread's data under the global lock, which the new
 * thread must take before it enters Run. When Run returns, OnExit clears that data and stores the
 * exit code, while the std::thread object stays behind for JoinThread or the next Start. The lock
 * is recursive because Start, Stop and SendCommand call QueueCommand while they hold it.
 */
#include "common/runtime/thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <new>
#include <system_error>

#include "platform/base/clock.h"
#include "platform/base/debug.h"
#include "platform/base/sync.h"

namespace runtime {

const char* const kThreadAlreadyStartedText = "Thread is already started!";

// One entry per thread name with the named-lock switch on; shared by every
// thread of that name, removed when the last one gives it back.
struct CThread::NamedLockEntry {
    std::string name;
    std::mutex mutex;
    uint32_t ref_count = 0;
};

// The named-lock list lives as long as the process; entries are owned here.
std::list<std::unique_ptr<CThread::NamedLockEntry>>& CThread::NamedLockList() {
    static auto* list = new std::list<std::unique_ptr<CThread::NamedLockEntry>>();
    return *list;
}

// strerrordesc_np is a GNU extension that gives null for an unknown number, hence the test before
// the string is built.
std::string SystemErrorText(uint32_t error_code) {
    const char* text = strerrordesc_np(static_cast<int>(error_code));
    return text ? std::string(text) : std::string();
}

std::recursive_mutex& CThread::GlobalLock() {
    // Never destroyed: threads of objects with static storage may still end
    // while the process unloads.
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

uint32_t CThread::NamedLockRefCount(const std::string& name) {
    std::lock_guard lock(GlobalLock());
    for (const auto& entry : NamedLockList())
        if (entry->name == name) return entry->ref_count;
    return 0;
}

CThread::CThread(uint32_t owner_word1, uint32_t owner_word2)
    : owner_word1_(owner_word1), owner_word2_(owner_word2) {}

CThread::~CThread() {
    try {
        if (IsRunning()) Terminate(0, true);
    } catch (...) {
    }
    // Needed even when the thread ended long ago: destroying a std::thread that is still joinable
    // ends the process. The event goes only after the join, because the thread may be waiting on
    // it.
    JoinThread();
    std::lock_guard lock(GlobalLock());
    command_event_.reset();
    state_ = kStateStopped;
    handle_ = false;
    thread_id_ = {};
    named_lock_ = nullptr;
    queue_.clear();
}

// As with the other methods ending in Locked, the caller holds the global lock.
bool CThread::RunningLocked() const {
    return handle_ && exit_code_ == kExitCodeStillActive;
}

bool CThread::IsRunning() const {
    std::lock_guard lock(GlobalLock());
    return RunningLocked();
}

bool CThread::OnOwnThreadLocked() const {
    return handle_ && thread_id_ == std::this_thread::get_id();
}

// Leaves the exit code, the event and the std::thread object alone, so the code can still be read
// and the thread joined. It drops the named-lock pointer without lowering the count, so
// ReleaseNamedLockLocked has to run first.
void CThread::ResetLocked() {
    handle_ = false;
    thread_id_ = {};
    kernel_tid_ = 0;
    state_ = kStateStopped;
    named_lock_ = nullptr;
    queue_.clear();
}

// Two threads of one name bring the count to 1 and then 2; the first to end lowers it to 1, the
// second finds it below 2 and erases the entry. The release searches by name_, so the name must
// not change between Start and the thread's end.
void CThread::AcquireNamedLockLocked() {
    if (!named_lock_on_) return;
    auto& list = NamedLockList();
    for (auto& entry : list) {
        if (entry->name == name_) {
            ++entry->ref_count;
            named_lock_ = entry.get();
            return;
        }
    }
    auto entry = std::make_unique<NamedLockEntry>();
    entry->name = name_;
    entry->ref_count = 1;
    named_lock_ = entry.get();
    list.push_back(std::move(entry));
}

void CThread::ReleaseNamedLockLocked() {
    if (!named_lock_on_ || !named_lock_) return;
    auto& list = NamedLockList();
    // Found again by name: the entry may have been replaced meanwhile.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->name == name_) {
            if ((*it)->ref_count < 2)
                list.erase(it);
            else
                --(*it)->ref_count;
            break;
        }
    }
    named_lock_ = nullptr;
}

// The pointer is good only while this thread holds its reference, as the mutex is destroyed with
// the entry.
std::mutex* CThread::NamedLock() const {
    std::lock_guard lock(GlobalLock());
    return named_lock_ ? &named_lock_->mutex : nullptr;
}

void CThread::RequestStopLocked() {
    // The flag is set before the event so that a woken WaitCommand finds it. With the queue off
    // there may be no event, and Run learns of the request only by polling.
    stop_requested_.store(true, std::memory_order_release);
    if (command_event_) command_event_->set();
}

// Joins a thread that has ended or has been asked to end. Never called with
// the global lock held while the thread may still need it.
void CThread::JoinThread() {
    // Held for the whole join, so a second caller waits here until the thread is gone and then
    // finds nothing left to join.
    std::lock_guard join(join_mutex_);
    std::thread thread;
    {
        std::lock_guard lock(GlobalLock());
        // Moved out under the global lock but joined without it, because the ending thread needs
        // that lock in OnExit.
        thread = std::move(os_thread_);
    }
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        // Only reachable when an object is destroyed by its own thread, which
        // nothing in the system does; joining would deadlock.
        platform::debug_log("CThread: object destroyed by its own thread");
        thread.detach();
        return;
    }
    thread.join();
}

void CThread::Start() {
    std::unique_lock lock(GlobalLock());
    if (RunningLocked())
        throw CThreadException(this, CThreadException::kAlreadyStarted, kThreadAlreadyStartedText);
    // A thread that has ended has run OnExit already and needs the lock no
    // more, so it can be joined here.
    if (os_thread_.joinable() && os_thread_.get_id() != std::this_thread::get_id())
        os_thread_.join();
    ResetLocked();
    // A flag left from the last run would make TakeCommand give kCmdStop at once.
    stop_requested_ = false;
    forced_exit_ = false;
    if (command_queue_on_ && !command_event_) {
        try {
            command_event_ = std::make_unique<platform::Event>(platform::ResetMode::kAuto);
        } catch (const std::bad_alloc&) {
            throw CThreadException(this, CThreadException::kEventFailed, SystemErrorText(ENOMEM));
        }
    }
    AcquireNamedLockLocked();
    try {
        // The new thread blocks on the global lock in ThreadProc until Start lets go of it, so Run
        // finds the handle, the id and the named lock in place.
        os_thread_ = std::thread(&CThread::ThreadProc, this);
    } catch (const std::system_error& e) {
        ReleaseNamedLockLocked();
        ResetLocked();
        throw CThreadException(this, CThreadException::kCreateFailed,
                               SystemErrorText(static_cast<uint32_t>(e.code().value())));
    }
    handle_ = true;
    thread_id_ = os_thread_.get_id();
    exit_code_ = kExitCodeStillActive;
    ++generation_;
    std::string error;
    if (!QueueCommand(kCmdStart, &error)) {
        RequestStopLocked();
        // The thread needs the lock to run and end. This gives up one level of a recursive lock,
        // so the caller of Start must not hold it as well.
        lock.unlock();
        JoinThread();
        lock.lock();
        exit_code_ = 0xFFFFFFFFu;
        ReleaseNamedLockLocked();
        ResetLocked();
        throw CThreadException(this, CThreadException::kQueueFailed, error);
    }
    // Set before the lock is released; later it could overwrite a state that Run has already set.
    state_ = kStateStarted;
}

// Being noexcept, it would end the process on an exception of any other kind.
bool CThread::TryStart() noexcept {
    try {
        Start();
        return true;
    } catch (const CThreadException&) {
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {  // a lock the system could not give
    }
    return false;
}

void CThread::ThreadProc(CThread* self) {
    {
        std::lock_guard lock(GlobalLock());
        self->kernel_tid_ = static_cast<int>(gettid());
    }
    // This value stays the exit code when Run throws. The exception is caught below because one
    // that leaves a thread's function ends the process.
    uint32_t exit_code = 0xFFFFFFFFu;
    try {
        exit_code = self->Run();
    } catch (const std::exception& e) {
        platform::debug_log("CThread %s: Run ended by an exception: %s", self->name_.c_str(),
                            e.what());
    } catch (...) {
        platform::debug_log("CThread %s: Run ended by an exception", self->name_.c_str());
    }
    self->OnExit(exit_code);
}

void CThread::OnExit(uint32_t exit_code) {
    std::lock_guard lock(GlobalLock());
    ReleaseNamedLockLocked();
    ResetLocked();
    // After a quiet Terminate(7, true) on the thread itself, a Run that returns 0 still leaves
    // exit code 7.
    exit_code_ = forced_exit_ ? forced_exit_code_ : exit_code;
}

bool CThread::Stop(uint32_t* exit_code, int waits) {
    uint32_t ignored = 0;
    if (!exit_code) exit_code = &ignored;
    // Start raises the generation to at least 1, so 0 can mean that there is no running thread to
    // wait for.
    uint64_t generation = 0;
    {
        std::lock_guard lock(GlobalLock());
        if (!RunningLocked()) {
            *exit_code = exit_code_;
            ResetLocked();
        } else if (OnOwnThreadLocked()) {
            // The thread cannot wait for its own end: it is only asked.
            std::string error;
            if (!QueueCommand(kCmdStop, &error))
                throw CThreadException(this, CThreadException::kQueueFailed, error);
            *exit_code = exit_code_;
            return false;
        } else {
            generation = generation_;
            std::string error;
            // With the command queue off this succeeds without queuing anything; the thread is
            // then asked to stop only when the time has run out.
            if (!QueueCommand(kCmdStop, &error)) {
                *exit_code = exit_code_;
                throw CThreadException(this, CThreadException::kQueueFailed, error);
            }
        }
    }
    if (generation == 0) {
        JoinThread();
        return true;
    }
    // The thread's end is looked for every few milliseconds rather than
    // every 100 ms; the limit stays `waits` x 100 ms.
    using Clock = std::chrono::steady_clock;
    // With 3 waits the deadline is 300 ms away; with 0 the loop looks once and gives up. For -1
    // the deadline is computed as now but never consulted.
    const auto deadline = Clock::now() + std::chrono::milliseconds(100) * std::max(waits, 0);
    while (IsRunning()) {
        if (waits != -1 && Clock::now() >= deadline) break;
        platform::sleep_ms(5);
    }
    bool ended;
    {
        // The exit code and the result are read under one lock, so they agree even if the thread
        // ends a moment later. ExitCode gives the final code after the join.
        std::lock_guard lock(GlobalLock());
        *exit_code = exit_code_;
        ended = !(generation_ == generation && RunningLocked());
        if (!ended) RequestStopLocked();
    }
    JoinThread();
    return ended;
}

void CThread::Terminate(uint32_t exit_code, bool quiet) {
    uint64_t generation;
    {
        std::lock_guard lock(GlobalLock());
        // Without a thread only the code is recorded, and OnTerminated is not called.
        if (!handle_) {
            exit_code_ = exit_code;
            ResetLocked();
            return;
        }
        if (OnOwnThreadLocked()) {
            // A thread cannot join itself: it is asked to end, and ends with
            // the given code when Run returns.
            RequestStopLocked();
            if (!quiet)
                throw CThreadException(this, CThreadException::kTerminateFailed,
                                       SystemErrorText(EDEADLK));
            forced_exit_ = true;
            forced_exit_code_ = exit_code;
            return;
        }
        generation = generation_;
        RequestStopLocked();
    }
    JoinThread();
    {
        std::lock_guard lock(GlobalLock());
        if (generation_ != generation) return;  // started again meanwhile
        // Replaces the code that OnExit stored when Run returned.
        exit_code_ = exit_code;
        ReleaseNamedLockLocked();
        ResetLocked();
    }
    // Runs on the caller's thread with the lock released. Called from the base destructor, it
    // reaches only the base version, since the derived part is already gone.
    OnTerminated();
}

bool CThread::QueueCommand(uint32_t code, std::string* error) {
    std::lock_guard lock(GlobalLock());
    if (error) error->clear();
    if (!command_queue_on_ || !command_event_ || code == kCmdNone) return true;
    // Only the last entry is compared: Pause, Pause is stored once, but Pause, Continue, Pause
    // keeps all three.
    if (!queue_.empty() && queue_.back() == code) return true;
    try {
        queue_.push_back(code);
    } catch (const std::bad_alloc&) {
        if (error) *error = SystemErrorText(ENOMEM);
        return false;
    }
    command_event_->set();
    return true;
}

void CThread::SendCommand(uint32_t code) {
    std::lock_guard lock(GlobalLock());
    // A command for a thread that does not exist is dropped without an error. The lock stays held
    // through the queuing, so the thread cannot end in between.
    if (!handle_) return;
    std::string error;
    if (!QueueCommand(code, &error))
        throw CThreadException(this, CThreadException::kQueueFailed, error);
}

// Does not set the event, so it wakes nobody: the thread itself finds the command at its next
// TakeCommand or WaitCommand. Repeats are not filtered.
bool CThread::PostCommand(uint32_t code) {
    std::lock_guard lock(GlobalLock());
    if (!handle_ || !command_queue_on_ || code == kCmdNone) return false;
    try {
        queue_.push_front(code);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CThread::TakeCommand(uint32_t* code) {
    std::lock_guard lock(GlobalLock());
    *code = kCmdNone;
    if (!command_queue_on_ || !command_event_) return false;
    // The request overrides the queue and is not used up: each later call gives kCmdStop again
    // until the next Start clears the flag.
    if (stop_requested_.load(std::memory_order_acquire)) {
        *code = kCmdStop;
        return true;
    }
    if (queue_.empty()) return false;
    *code = queue_.front();
    queue_.pop_front();
    return true;
}

void CThread::WaitCommand(uint32_t* code, uint32_t timeout_ms) {
    platform::Event* event;
    {
        std::lock_guard lock(GlobalLock());
        event = command_event_.get();
        if (!command_queue_on_ || !event) {
            *code = kCmdNone;
            return;
        }
    }
    // The event lives until the destructor, which joins this thread first.
    for (;;) {
        // The queue is looked at before each wait because signals and commands do not match one to
        // one. Two commands queued early leave one signal; both are taken without waiting, and the
        // third call uses up the stale signal, finds nothing and waits again with the full
        // time-out.
        if (TakeCommand(code)) return;
        if (!event->wait(timeout_ms)) {
            *code = kCmdIdle;
            return;
        }
    }
}

// Sees a stop that is still behind other commands: with Pause and Stop queued, TakeCommand gives
// Pause while this is already true.
bool CThread::StopPending() const {
    std::lock_guard lock(GlobalLock());
    if (stop_requested_.load(std::memory_order_acquire)) return true;
    return std::find(queue_.begin(), queue_.end(), kCmdStop) != queue_.end();
}

void CThread::SetState(uint32_t state) {
    // Pairs with the acquire in GetState: whoever sees the new state also sees what the thread
    // wrote before setting it.
    state_.store(state, std::memory_order_release);
}

uint32_t CThread::GetState() const {
    return state_.load(std::memory_order_acquire);
}

bool CThread::WaitForState(uint32_t state, int rounds) {
    for (int round = 0; GetState() != state; ++round) {
        if (!IsRunning()) break;
        if (rounds != -1 && round >= rounds) break;
        platform::sleep_ms(100);
    }
    // Read once more because the state may have changed just before the thread ended or the rounds
    // ran out.
    return GetState() == state;
}

int CThread::SetPriority(int priority) {
    std::lock_guard lock(GlobalLock());
    // The kernel id is recorded by the new thread itself, so a call right after Start may still
    // find 0 and fail.
    if (!handle_ || kernel_tid_ == 0) return 0;
    // Relative priorities -2..2 (and the extremes -15, 15) map to nice
    // values 10..-10 (19, -20).
    const int nice_value = std::clamp(-priority * 5, -20, 19);
    // Priority 2 gives nice -10, while 15 gives -75, clamped to -20. Linux applies the value to
    // the one thread with this id, and normally refuses to lower it without the privilege, which
    // gives 0 here.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(kernel_tid_), nice_value) == 0 ? 1 : 0;
}

uint32_t CThread::ExitCode() const {
    std::lock_guard lock(GlobalLock());
    return exit_code_;
}

}  // namespace runtime
