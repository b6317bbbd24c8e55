// Worker-thread base class with a queue of numeric commands.
//
// The owner starts the thread and posts commands; the thread's `Run` takes
// them with `WaitCommand` and acts on them. Every operation that touches a
// thread's handle, state, named lock or command queue holds one process-wide
// lock (`GlobalLock`), which is never held while waiting for a thread to end.
//
// There is no safe way to kill a thread here: `Terminate`, a `Stop` that runs
// out of time and the destructor ask the thread to stop (from then on
// `WaitCommand`/`TakeCommand` give `kCmdStop` and `StopRequested` is true)
// and join it. A thread is never left running after its object is gone.
//
// Contract for derived classes: `Run` must take commands (or poll
// `StopRequested`) often enough to end when asked, and a derived class whose
// `Run` uses its own members must stop the thread in its own destructor
// (`Terminate(0, true)`), because the base destructor runs after those
// members are gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {
class Event;
}

namespace runtime {

// Commands, the convention of every derived thread. 0 is never stored.
enum ThreadCommand : uint32_t {
    kCmdNone = 0,
    kCmdIdle = 1,  // no command arrived within the wait; never queued
    kCmdStart = 2,
    kCmdPlayStep = 3,
    kCmdPause = 4,
    kCmdContinue = 5,
    kCmdStop = 7,
    kCmdLocate = 8,
};

// Thread states; derived threads use the last three.
enum ThreadState : uint32_t {
    kStateStarted = 0,
    kStateStopped = 1,  // not started, or ended
    kStatePlaying = 2,
    kStatePaused = 3,
    kStateResumed = 4,
};

inline constexpr uint32_t kExitCodeNotStarted = 0xFFFFFFFEu;  // -2
inline constexpr uint32_t kExitCodeStillActive = 259;

class CThread;

// Failure of Start, Stop, SendCommand or Terminate.
class CThreadException : public std::exception {
public:
    enum Code : int {
        kCreateFailed = 1,
        kAlreadyStarted = 2,
        kTerminateFailed = 3,
        kEventFailed = 4,
        kQueueFailed = 5,
    };

    CThreadException(CThread* thread, int code, std::string message)
        : thread_(thread), code_(code), message_(std::move(message)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    CThread* Thread() const { return thread_; }
    int Code() const { return code_; }
    const std::string& Message() const { return message_; }

private:
    CThread* thread_;
    int code_;
    std::string message_;
};

// The system's text for an errno value; empty when the system has none.
std::string SystemErrorText(uint32_t error_code);

// The text of the "already started" failure.
extern const char* const kThreadAlreadyStartedText;

class CThread {
public:
    CThread(uint32_t owner_word1 = 0, uint32_t owner_word2 = 0);
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    virtual ~CThread();

    // Starts the thread; its first command is kCmdStart. Throws
    // CThreadException (codes 1, 2, 4, 5).
    void Start();
    // Start for callers that report a failure rather than throw it (a
    // thread the system refused, one already started): false then.
    [[nodiscard]] bool TryStart() noexcept;

    // Queues kCmdStop and waits up to `waits` x 100 ms (-1: no limit) for the
    // thread to end. Returns true when it ended by itself; `*exit_code` gets
    // its exit code. When the time runs out the result is false with
    // kExitCodeStillActive, and the thread is then stopped cooperatively and
    // joined before this returns. Throws code 5.
    bool Stop(uint32_t* exit_code, int waits);

    // Stops the thread cooperatively, joins it and sets its exit code to
    // `exit_code`; calls OnTerminated when a thread existed. Called on the
    // thread itself it can only ask: it throws code 3 unless `quiet`.
    void Terminate(uint32_t exit_code, bool quiet);

    bool IsRunning() const;

    // Queues a command for a running thread; throws code 5 on failure.
    void SendCommand(uint32_t code);
    void Pause() { SendCommand(kCmdPause); }
    void Continue() { SendCommand(kCmdContinue); }

    // Appends `code` unless the queue is off, the code is 0 or equals the last
    // queued one; false (with `*error`) when it could not be queued.
    bool QueueCommand(uint32_t code, std::string* error);
    // Puts `code` at the head of the queue (for the thread itself).
    bool PostCommand(uint32_t code);
    // Takes the head of the queue; false when there is none.
    bool TakeCommand(uint32_t* code);
    // Takes the next command, waiting up to `timeout_ms`; kCmdIdle on
    // time-out, kCmdNone when the queue is off.
    void WaitCommand(uint32_t* code, uint32_t timeout_ms);

    void SetState(uint32_t state);
    uint32_t GetState() const;
    // True once the state equals `state`; sleeps 100 ms between looks, at
    // most `rounds` times (-1: no limit), while a thread exists.
    bool WaitForState(uint32_t state, int rounds);
    // Sets the thread's scheduling priority in the system's relative terms
    // (-2 lowest .. 2 highest); 0 when there is no thread or the call fails.
    int SetPriority(int priority);

    uint32_t ExitCode() const;
    uint32_t OwnerWord1() const { return owner_word1_; }
    uint32_t OwnerWord2() const { return owner_word2_; }
    const std::string& Name() const { return name_; }

    // True once the owner asked the thread to stop (Terminate, or Stop out
    // of time).
    bool StopRequested() const { return stop_requested_.load(std::memory_order_acquire); }

    // The process-wide lock of the thread class.
    static std::recursive_mutex& GlobalLock();
    // Reference count of the named lock `name` (0 when none is listed).
    static uint32_t NamedLockRefCount(const std::string& name);

protected:
    virtual uint32_t Run() = 0;
    virtual void OnTerminated() {}

    void EnableCommandQueue() { command_queue_on_ = true; }
    void EnableNamedLock() { named_lock_on_ = true; }
    void SetName(std::string name) { name_ = std::move(name); }
    // The mutex of the named lock this thread holds a reference on, or null.
    std::mutex* NamedLock() const;
    // True when kCmdStop is queued or the stop was requested.
    bool StopPending() const;

private:
    struct NamedLockEntry;

    static std::list<std::unique_ptr<NamedLockEntry>>& NamedLockList();
    static void ThreadProc(CThread* self);
    void OnExit(uint32_t exit_code);
    void ResetLocked();
    void AcquireNamedLockLocked();
    void ReleaseNamedLockLocked();
    void RequestStopLocked();
    void JoinThread();
    bool RunningLocked() const;
    bool OnOwnThreadLocked() const;

    const uint32_t owner_word1_;
    const uint32_t owner_word2_;
    bool command_queue_on_ = false;
    bool named_lock_on_ = false;
    std::string name_;
    NamedLockEntry* named_lock_ = nullptr;

    bool handle_ = false;    // a thread exists that has not ended
    std::thread os_thread_;  // joined by whoever sees it ended
    std::thread::id thread_id_;
    int kernel_tid_ = 0;  // for the priority call
    std::unique_ptr<platform::Event> command_event_;
    uint32_t exit_code_ = kExitCodeNotStarted;
    uint32_t forced_exit_code_ = 0;
    bool forced_exit_ = false;  // a quiet Terminate on the thread itself
    std::atomic<uint32_t> state_{kStateStopped};
    std::deque<uint32_t> queue_;
    std::atomic<bool> stop_requested_{false};
    uint64_t generation_ = 0;  // +1 per Start, so a late Terminate leaves a new thread alone
    std::mutex join_mutex_;
};

}  // namespace runtime
