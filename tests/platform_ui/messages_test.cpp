/*
 * Sends messages and function calls to Qt objects from their own thread and from worker threads,
 * and checks where and when they are handled. The test thread creates the receivers, so it plays
 * the GUI thread: what a worker queues for them runs once pump_until processes events, while a
 * plain wait_until leaves it queued. The tests use that difference to tell a call that waits for
 * its handler from one that returns at once. Receivers record what they get on the handling
 * thread, and the tests read the record there.
 */
#include "platform/ui/messages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRect>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ui/gui_call.h"
#include "platform/ui/mailbox.h"
#include "tests/support/wait.h"

namespace {

using platform::ui::Message;

struct Received {
    Message message = Message::kNone;
    int64_t wparam = 0;
    int64_t lparam = 0;
    QVariant value;
    QThread* thread = nullptr;
};

// Keeps every message it gets and answers with wparam + lparam.
class Receiver : public QObject {
public:
    std::vector<Received> received;

protected:
    bool event(QEvent* event) override {
        if (auto* message = platform::ui::as_message(event)) {
            // The vector has no lock, which holds as long as messages are handled on the
            // receiver's own thread, where the tests also read it.
            received.push_back({message->message(), message->wparam(), message->lparam(),
                                message->value(), QThread::currentThread()});
            message->set_result(message->wparam() + message->lparam());
            return true;
        }
        // Events that are not messages must still reach QObject, which handles Qt's own, such as
        // timers and queued calls.
        return QObject::event(event);
    }
};

// Spins the GUI thread's events until `done` holds.
bool pump_until(const std::function<bool()>& done) {
    // Each round runs the queued events before the check, so a condition fulfilled by an event is
    // seen in the same round.
    return test_support::wait_until([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

TEST(Messages, PageNumbersAreTheAgreedOnes) {
    EXPECT_EQ(static_cast<int>(Message::kShowLivePage), platform::ui::kFirstPageMessage);
    EXPECT_EQ(static_cast<int>(Message::kFirstRun), platform::ui::kLastPageMessage);
    EXPECT_EQ(static_cast<int>(Message::kPresented), 1026);
    EXPECT_EQ(static_cast<int>(Message::kCtpNotify), 1027);
    EXPECT_EQ(static_cast<int>(Message::kFirmwareProgress), 1125);
    EXPECT_EQ(static_cast<int>(Message::kShowChannelPicker), 1227);
    EXPECT_EQ(static_cast<int>(Message::kMotionAreaChanged), 20001);
}

TEST(Messages, PostFromAWorkerArrivesOnTheTargetsThreadWithItsValues) {
    Receiver receiver;
    const QRect target(-1920, 10, 640, 480);  // left of the primary screen
    std::thread worker(
        [&] { platform::ui::post(&receiver, Message::kPresented, 0, 0, QVariant(target)); });
    // Joining before any event is processed works because post does not wait; a waiting call would
    // deadlock here.
    worker.join();
    ASSERT_TRUE(pump_until([&] { return !receiver.received.empty(); }));
    const Received& got = receiver.received.front();
    EXPECT_EQ(got.message, Message::kPresented);
    EXPECT_EQ(got.value.toRect(), target);
    EXPECT_EQ(got.thread, receiver.thread());
}

TEST(Messages, SendFromAWorkerWaitsForTheHandlerAndReturnsItsResult) {
    Receiver receiver;
    std::atomic<int64_t> result{-1};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        result = platform::ui::send(&receiver, Message::kFirmwareProgress, 6, 30);
        // Set after the result, so whoever sees the flag also finds the handler's 6 + 30 = 36
        // stored.
        returned = true;
    });
    // The worker cannot return before the GUI thread has handled the message.
    ASSERT_TRUE(pump_until([&] { return returned.load(); }));
    // The join has to follow the pumping: joining first would block the thread that must answer
    // the worker.
    worker.join();
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].thread, receiver.thread());
    EXPECT_EQ(result.load(), 36);
}

TEST(Messages, SendOnTheTargetsThreadIsHandledAtOnce) {
    Receiver receiver;
    // Nothing pumps events here, so the answer 2 + 3 = 5 can come only from a direct call of the
    // handler.
    EXPECT_EQ(platform::ui::send(&receiver, Message::kShowLivePage, 2, 3), 5);
    EXPECT_EQ(receiver.received.size(), 1u);
}

TEST(Messages, SendNotifyFromAWorkerNeverWaitsForTheTarget) {
    Receiver receiver;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        platform::ui::send_notify(&receiver, Message::kFirmwareProgress, 1);
        returned = true;
    });
    // The GUI thread handles nothing until the worker has returned.
    ASSERT_TRUE(test_support::wait_until([&] { return returned.load(); }));
    worker.join();
    // The message is still queued, as this thread has processed no events yet.
    EXPECT_TRUE(receiver.received.empty());
    ASSERT_TRUE(pump_until([&] { return receiver.received.size() == 1; }));
}

TEST(Messages, OtherEventsAreNotMessages) {
    QEvent other(QEvent::User);
    EXPECT_EQ(platform::ui::as_message(&other), nullptr);
}

TEST(Mailbox, PostingAfterTheTargetIsGoneDoesNothing) {
    auto receiver = std::make_unique<Receiver>();
    platform::ui::Mailbox mailbox(receiver.get());
    // True means accepted, not handled: the message is still waiting when the receiver is
    // destroyed.
    EXPECT_TRUE(mailbox.post(Message::kCtpNotify, 1));
    receiver.reset();  // drops the queued message with the object
    EXPECT_FALSE(mailbox.is_open());
    std::thread worker([&] { EXPECT_FALSE(mailbox.post(Message::kCtpNotify, 2)); });
    worker.join();
    QCoreApplication::processEvents();
}

TEST(Mailbox, ClosedMailboxRefusesAndReopenedOneDelivers) {
    Receiver receiver;
    platform::ui::Mailbox mailbox;
    EXPECT_FALSE(mailbox.post(Message::kCtpNotify));
    mailbox.open(&receiver);
    mailbox.close();
    EXPECT_FALSE(mailbox.send_notify(Message::kCtpNotify));
    mailbox.open(&receiver);
    EXPECT_TRUE(mailbox.send_notify(Message::kCtpNotify, 7));  // same thread: at once
    // A count of one also shows that the two refused messages were dropped, not kept for the
    // reopening.
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].wparam, 7);
}

TEST(GuiCall, WorkFromAWorkerRunsOnTheOwnersThread) {
    QObject owner;
    QThread* ran_on = nullptr;
    std::atomic<int> result{0};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        result = platform::ui::call_on_thread_of(&owner, [&] {
            ran_on = QThread::currentThread();
            return 42;
        });
        returned = true;
    });
    ASSERT_TRUE(pump_until([&] { return returned.load(); }));
    worker.join();
    // Read after the join, so the plain pointer needs no atomic.
    EXPECT_EQ(ran_on, owner.thread());
    EXPECT_EQ(result.load(), 42);
}

TEST(GuiCall, NoContextRunsNothing) {
    bool ran = false;
    platform::ui::run_on_thread_of(nullptr, [&] { ran = true; });
    EXPECT_FALSE(ran);
    // With no owner the lambda's 5 is not produced, and the int result falls back to 0.
    EXPECT_EQ(platform::ui::call_on_thread_of(nullptr, [] { return 5; }), 0);
}

}  // namespace
