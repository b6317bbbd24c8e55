/*
 * Runs small CThread subclasses through start, commands, stop, restart and termination, and
 * compares the state, exit code and commands seen. A test queues commands from outside, the
 * subclass's Run takes them with WaitCommand, and Run's return value becomes the exit code unless
 * Terminate sets one. The subclasses call Terminate in their own destructors, so the thread is
 * over before the members it uses are gone. Tests that start a RecordingThread must open its gate
 * before it can be joined.
 */
#include "common/runtime/thread.h"
#include "zandor/common_names.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/sync.h"
#include "tests/support/wait.h"

namespace zandor {
namespace {

using test_support::wait_until;

// Takes nothing until the gate opens, then records every command it takes
// until it takes a stop it is told to obey.
class RecordingThread : public CThread {
public:
    explicit RecordingThread(bool queue = true, bool obey_stop = true) : obey_stop_(obey_stop) {
        if (queue) EnableCommandQueue();
    }
    // Has to happen here and not in the base class: by then gate_, mutex_ and taken_ would be
    // destroyed while Run might still use them.
    ~RecordingThread() override { Terminate(0, true); }

    void OpenGate() { gate_.set(); }
    // Returns a copy made under the mutex, so a test can poll while the thread is still recording.
    std::vector<uint32_t> Taken() {
        std::lock_guard lock(mutex_);
        return taken_;
    }
    int terminated = 0;
    // Not synchronised, so tests change it only while no thread runs.
    uint32_t run_result = 42;

protected:
    uint32_t Run() override {
        gate_.wait();
        for (;;) {
            uint32_t code = kCmdNone;
            WaitCommand(&code, 1000);
            // Idle means that the wait ran out with nothing queued; it is not recorded, so the
            // expected lists don't depend on timing.
            if (code == kCmdIdle) continue;
            // With obey_stop_ false a plain stop command is recorded like any other, and only one
            // that comes with a stop request ends the loop.
            if (code == kCmdStop && (obey_stop_ || StopRequested())) return run_result;
            // Run reports the pause itself; this is what WaitForState(kStatePaused) waits for.
            if (code == kCmdPause) SetState(kStatePaused);
            std::lock_guard lock(mutex_);
            taken_.push_back(code);
            // Checked after recording, so the test without a queue can see the single kCmdNone
            // that ended the thread.
            if (code == kCmdNone) return run_result;
        }
    }
    void OnTerminated() override { ++terminated; }

private:
    const bool obey_stop_;
    // Manual reset keeps the gate open once set, so a restarted thread passes it without another
    // OpenGate.
    platform::Event gate_{platform::ResetMode::kManual};
    std::mutex mutex_;
    std::vector<uint32_t> taken_;
};

TEST(CThreadTest, QueueRules) {
    RecordingThread t;
    // Start queues kCmdStart itself. The closed gate keeps everything queued until all the calls
    // below are made, which fixes the expected order.
    t.Start();
    std::string error = "stale";
    EXPECT_TRUE(t.QueueCommand(kCmdPause, &error));
    // A successful call clears old error text.
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(t.QueueCommand(kCmdPause, &error));  // same as the last one: stored once
    EXPECT_TRUE(t.QueueCommand(kCmdContinue, &error));
    EXPECT_TRUE(t.QueueCommand(kCmdPause, &error));
    EXPECT_TRUE(t.QueueCommand(kCmdNone, &error));  // never stored
    EXPECT_TRUE(t.PostCommand(kCmdPlayStep));       // taken before every queued one
    EXPECT_FALSE(t.PostCommand(kCmdNone));
    t.OpenGate();
    // Five are expected: the start, three stored commands and the posted one. The repeated pause
    // and kCmdNone add nothing.
    ASSERT_TRUE(wait_until([&] { return t.Taken().size() >= 5; }));
    EXPECT_EQ(t.Taken(),
              (std::vector<uint32_t>{kCmdPlayStep, kCmdStart, kCmdPause, kCmdContinue, kCmdPause}));
    uint32_t exit_code = 0;
    EXPECT_TRUE(t.Stop(&exit_code, -1));
    EXPECT_EQ(exit_code, 42u);
}

TEST(CThreadTest, WithoutQueueCommandsDoNothing) {
    RecordingThread t(/*queue=*/false);
    t.Start();
    std::string error;
    EXPECT_TRUE(t.QueueCommand(kCmdPause, &error));
    EXPECT_FALSE(t.PostCommand(kCmdPause));
    // A value no command call left here, to show that TakeCommand writes the output even when it
    // returns false.
    uint32_t code = 99;
    EXPECT_FALSE(t.TakeCommand(&code));
    EXPECT_EQ(code, kCmdNone);
    t.OpenGate();  // its WaitCommand gives 0 and it ends
    ASSERT_TRUE(wait_until([&] { return !t.IsRunning(); }));
    EXPECT_EQ(t.Taken(), std::vector<uint32_t>{kCmdNone});
    EXPECT_EQ(t.ExitCode(), 42u);
    EXPECT_EQ(t.GetState(), kStateStopped);
}

TEST(CThreadTest, StatesAndRestart) {
    RecordingThread t;
    EXPECT_EQ(t.GetState(), kStateStopped);
    EXPECT_EQ(t.ExitCode(), kExitCodeNotStarted);
    t.Start();
    EXPECT_EQ(t.GetState(), kStateStarted);
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(t.ExitCode(), kExitCodeStillActive);
    t.OpenGate();
    t.Pause();
    EXPECT_TRUE(t.WaitForState(kStatePaused, 50));
    uint32_t exit_code = 0;
    EXPECT_TRUE(t.Stop(&exit_code, -1));
    EXPECT_EQ(t.GetState(), kStateStopped);
    EXPECT_FALSE(t.IsRunning());

    // A stopped thread starts again, with a fresh queue.
    t.run_result = 7;
    t.Start();
    // taken_ is kept across runs: start and pause from the first run, then the new start, make
    // three. The stop that ended the first run was obeyed, not recorded.
    ASSERT_TRUE(wait_until([&] { return t.Taken().size() >= 3; }));
    EXPECT_EQ(t.Taken().back(), kCmdStart);
    EXPECT_TRUE(t.Stop(&exit_code, -1));
    EXPECT_EQ(exit_code, 7u);
}

TEST(CThreadTest, StartOnRunningThreadThrowsAlreadyStarted) {
    RecordingThread t;
    t.Start();
    try {
        t.Start();
        // Reached only if the second Start returns normally; FAIL then leaves the test.
        FAIL() << "no exception";
    } catch (const CThreadException& e) {
        EXPECT_EQ(e.Code(), CThreadException::kAlreadyStarted);
        EXPECT_EQ(e.Message(), "Thread is already started!");
        EXPECT_STREQ(e.what(), "Thread is already started!");
        EXPECT_EQ(e.Thread(), &t);
    }
    // The refused Start must leave the first thread running.
    EXPECT_TRUE(t.IsRunning());
    t.OpenGate();
}

TEST(CThreadTest, StopOfNeverStartedThread) {
    RecordingThread t;
    uint32_t exit_code = 0;
    EXPECT_TRUE(t.Stop(&exit_code, 3));
    EXPECT_EQ(exit_code, kExitCodeNotStarted);
}

TEST(CThreadTest, StopOutOfTimeReportsStillActiveAndJoins) {
    RecordingThread t(/*queue=*/true, /*obey_stop=*/false);
    t.run_result = 77;
    t.Start();
    t.OpenGate();
    uint32_t exit_code = 0;
    // The thread ignores the stop command, so the time runs out and Stop reports failure.
    // exit_code keeps the value from that moment, while ExitCode() below gives Run's 77 after the
    // join.
    EXPECT_FALSE(t.Stop(&exit_code, 3));
    EXPECT_EQ(exit_code, kExitCodeStillActive);
    // Stopped cooperatively and joined before Stop returned.
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.ExitCode(), 77u);
}

TEST(CThreadTest, TerminateStopsCooperatively) {
    RecordingThread t(/*queue=*/true, /*obey_stop=*/false);
    t.Start();
    t.OpenGate();
    t.Terminate(5, false);
    EXPECT_FALSE(t.IsRunning());
    // The code given to Terminate wins over the 42 that Run returns.
    EXPECT_EQ(t.ExitCode(), 5u);
    EXPECT_EQ(t.GetState(), kStateStopped);
    EXPECT_EQ(t.terminated, 1);
    // Without a thread only the exit code changes.
    t.Terminate(6, false);
    EXPECT_EQ(t.ExitCode(), 6u);
    EXPECT_EQ(t.terminated, 1);
}

// Calls Terminate on itself.
class SelfTerminatingThread : public CThread {
public:
    explicit SelfTerminatingThread(bool quiet) : quiet_(quiet) {}
    ~SelfTerminatingThread() override { Terminate(0, true); }
    int thrown_code = 0;
    std::string thrown_text;

protected:
    uint32_t Run() override {
        // Caught inside Run, because an exception leaving a thread's function could end the whole
        // program; the test reads the stored code and text afterwards.
        try {
            Terminate(9, quiet_);
        } catch (const CThreadException& e) {
            thrown_code = e.Code();
            thrown_text = e.Message();
        }
        return 1;
    }

private:
    const bool quiet_;
};

TEST(CThreadTest, TerminateOnItsOwnThread) {
    SelfTerminatingThread loud(false);
    loud.Start();
    ASSERT_TRUE(wait_until([&] { return !loud.IsRunning(); }));
    // A thread can't join itself, hence the deadlock error. The failed call leaves the exit code
    // to Run's return value, 1.
    EXPECT_EQ(loud.thrown_code, CThreadException::kTerminateFailed);
    EXPECT_EQ(loud.thrown_text, SystemErrorText(EDEADLK));
    EXPECT_EQ(loud.ExitCode(), 1u);

    SelfTerminatingThread quiet(true);
    quiet.Start();
    ASSERT_TRUE(wait_until([&] { return !quiet.IsRunning(); }));
    EXPECT_EQ(quiet.thrown_code, 0);
    // The quiet call doesn't throw, and its 9 stands although Run goes on to return 1.
    EXPECT_EQ(quiet.ExitCode(), 9u);
}

// Runs until asked to stop, then marks that it has ended.
class FlagThread : public CThread {
public:
    explicit FlagThread(std::shared_ptr<std::atomic<bool>> ended) : ended_(std::move(ended)) {}
    ~FlagThread() override { Terminate(0, true); }

protected:
    uint32_t Run() override {
        while (!StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Stored as the last step, so the flag is true only if Run got to its end.
        ended_->store(true);
        return 0;
    }

private:
    // Shared with the test, which reads the flag after the thread object is gone.
    std::shared_ptr<std::atomic<bool>> ended_;
};

TEST(CThreadTest, DestructorEndsAndJoinsTheThread) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        // The inner block destroys the thread before the flag is checked, with no Stop call, so
        // only the destructor can have ended it.
        FlagThread t(ended);
        t.Start();
        ASSERT_TRUE(t.IsRunning());
    }
    EXPECT_TRUE(ended->load());
}

class NamedThread : public CThread {
public:
    NamedThread() {
        SetName("NamedTestThread");
        EnableNamedLock();
        EnableCommandQueue();
    }
    ~NamedThread() override { Terminate(0, true); }
    bool HasNamedLock() const { return NamedLock() != nullptr; }

protected:
    uint32_t Run() override {
        for (;;) {
            uint32_t code;
            WaitCommand(&code, 1000);
            // Other commands and idle ticks are dropped; only a stop command ends this loop.
            if (code == kCmdStop) return 0;
        }
    }
};

TEST(CThreadTest, ThreadsOfOneNameShareTheNamedLock) {
    NamedThread a, b;
    // Constructing the threads takes no reference to the lock. Each Start adds one and Stop or
    // Terminate gives it back, so the count goes 0, 2, 1, 0.
    EXPECT_EQ(CThread::NamedLockRefCount("NamedTestThread"), 0u);
    a.Start();
    b.Start();
    EXPECT_EQ(CThread::NamedLockRefCount("NamedTestThread"), 2u);
    EXPECT_TRUE(a.HasNamedLock());
    uint32_t exit_code;
    EXPECT_TRUE(a.Stop(&exit_code, -1));
    EXPECT_EQ(CThread::NamedLockRefCount("NamedTestThread"), 1u);
    EXPECT_FALSE(a.HasNamedLock());
    b.Terminate(0, false);
    EXPECT_EQ(CThread::NamedLockRefCount("NamedTestThread"), 0u);
}

TEST(CThreadTest, WaitCommandGivesIdleTick) {
    class IdleThread : public CThread {
    public:
        IdleThread() { EnableCommandQueue(); }
        ~IdleThread() override { Terminate(0, true); }
        std::atomic<uint32_t> second{0};

    protected:
        uint32_t Run() override {
            uint32_t code;
            WaitCommand(&code, 5);  // the start command
            WaitCommand(&code, 5);  // nothing queued
            // The first wait used up the start command, so this one found an empty queue and ran
            // out.
            second = code;
            return 0;
        }
    } t;
    t.Start();
    ASSERT_TRUE(wait_until([&] { return !t.IsRunning(); }));
    EXPECT_EQ(t.second.load(), kCmdIdle);
}

TEST(CThreadTest, SetPriority) {
    RecordingThread t;
    EXPECT_EQ(t.SetPriority(-1), 0);  // no thread
    t.Start();
    // Polled, as the call may not succeed right after Start. The closed gate keeps the thread
    // alive meanwhile.
    ASSERT_TRUE(wait_until([&] { return t.SetPriority(-1) == 1; }));
    t.OpenGate();
}

TEST(CThreadTest, SystemErrorText) {
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
    // A number the system doesn't know gives an empty text.
    EXPECT_EQ(SystemErrorText(99999), "");
}

}  // namespace
}  // namespace zandor
