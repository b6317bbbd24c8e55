// The facade destroyed while threads are inside its members. Seeded scripts
// on several threads call random members over a stand-in video control that
// can hold every call it gets; once each thread is held inside it (or done),
// the facade is destroyed on the GUI thread and the calls are let go. They
// finish on what they started with, and the video control goes on the GUI
// thread only after the last of them has left it. Other rounds destroy the
// facade after the threads have finished, which destroys the video control
// at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ombrel/combrel_ctrl.h"
#include "ombrel/ombrel.h"
#include "tests/ombrel/facade_fixture.h"
#include "tests/ombrel/member_script.h"
#include "tests/support/gui_events.h"

namespace {

namespace am = platform::automation;

constexpr int kRounds = 6;
constexpr int kThreads = 4;
constexpr int kCallsPerThread = 200;
// Bounds a round that hangs; a round takes milliseconds.
constexpr uint32_t kRoundDeadlineMs = 60000;

// What the stand-ins of the test share: the gate that holds calls, and what
// was seen of their lifetime.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;  // every call waits until it opens
    int held = 0;
    int inside = 0;
    int destroyed = 0;
    bool destroyed_under_a_call = false;
    bool destroyed_off_the_gui_thread = false;

    void hold() {
        std::lock_guard lock(mutex);
        holding = true;
    }
    void open() {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }
    int held_now() {
        std::lock_guard lock(mutex);
        return held;
    }
};

class GatedVideo : public QWidget, public am::Dispatch {
public:
    explicit GatedVideo(Gate& gate) : gate_(gate) {}
    ~GatedVideo() override {
        std::lock_guard lock(gate_.mutex);
        ++gate_.destroyed;
        if (gate_.inside > 0) gate_.destroyed_under_a_call = true;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            gate_.destroyed_off_the_gui_thread = true;
    }
    std::span<const am::Member> members() const override { return {}; }
    QWidget* widget() override { return this; }

    am::Result invoke(am::DispId, am::Kind, am::Args) override {
        std::unique_lock lock(gate_.mutex);
        ++gate_.inside;
        if (gate_.holding) {
            ++gate_.held;
            gate_.changed.wait(lock, [&] { return !gate_.holding; });
            --gate_.held;
        }
        --gate_.inside;
        return am::Result();
    }

private:
    Gate& gate_;
};

bool serve_until(const std::function<bool()>& done) {
    return test_support::RunEventsUntil(done, kRoundDeadlineMs);
}

TEST(FacadeLifetime, DestroyedWhileThreadsAreInsideItsMembers) {
    Gate gate;
    const am::ClassRegistration registration(
        {ombrel::kVideoControlProgId, *am::Guid::parse(ombrel_test::kVideoClsid),
         [&gate] { return std::make_unique<GatedVideo>(gate); }});
    ASSERT_TRUE(registration.registered());

    ombrel_test::ArgumentPools pools;
    pools.numbers = {-1, 0, 1, 4, 100, 101, 0x40000001};
    pools.texts = {"", "DEV"};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool while_calling = round % 2 == 0;
        auto facade = std::make_unique<ombrel::CombrelCtrl>();
        facade->resize(640, 480);
        facade->show();
        am::call(*facade, ombrel::kSetInit, int32_t{0});
        ASSERT_TRUE(facade->host()->created());

        am::Dispatch* target = facade.get();
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ombrel_test::MemberScript script(*target, static_cast<uint32_t>(round * 100 + t),
                                                 pools);
                for (int i = 0; i < kCallsPerThread && !stop.load(); ++i) {
                    script.CallOne();
                    // A few calls in, every call that reaches the video
                    // control from now on stays there.
                    if (++calls == kThreads * 10 && while_calling) gate.hold();
                }
                ++finished;
            });
        }
        if (while_calling) {
            // Once each thread is held (or done), none is between calls.
            ASSERT_TRUE(serve_until([&] { return gate.held_now() + finished.load() == kThreads; }));
            const int held = gate.held_now();
            ASSERT_GT(held, 0);
            stop = true;
            facade.reset();
            {
                std::lock_guard lock(gate.mutex);
                EXPECT_EQ(gate.destroyed, round)
                    << "the video control went under " << held << " calls";
            }
            gate.open();
        }
        ASSERT_TRUE(serve_until([&] { return finished.load() == kThreads; }));
        for (std::thread& thread : threads)
            thread.join();
        facade.reset();
        // The last call to leave handed the video control to the GUI thread.
        ASSERT_TRUE(serve_until([&] {
            std::lock_guard lock(gate.mutex);
            return gate.destroyed == round + 1;
        }));
        std::lock_guard lock(gate.mutex);
        EXPECT_FALSE(gate.destroyed_under_a_call);
        EXPECT_FALSE(gate.destroyed_off_the_gui_thread);
    }
}

}  // namespace
