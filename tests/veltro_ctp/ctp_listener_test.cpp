// The Qt listener adapter: events posted from library threads are handled on
// the target's thread; NOTIFY records are freed whether or not the handler
// takes them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "zandor/ctp/ctp_notify.h"
#include "veltro/ctp/ctp_qt_listener.h"

namespace zandor {
namespace {

using veltro::CtpEventMessage;
using veltro::CtpQtListener;

// Follows an event from the thread that posts it to a QObject living on another. The listener
// wraps each post in a CtpEventMessage and queues it for its target, and Window::event notes the
// thread, code and message once the event loop runs. A record the window takes becomes its own to
// free, while one it leaves stays with the message.
class Window final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != CtpEventMessage::type()) return QObject::event(e);
        auto* m = static_cast<CtpEventMessage*>(e);
        on_own_thread.push_back(QThread::currentThread() == thread());
        codes.push_back(m->code());
        messages.push_back(m->message());
        if (m->is_notify_record() && take) {
            auto* alarm = static_cast<CtpNotifyAlarmRecord*>(m->take_record());
            // Read before the next call, which gives the record to the default handler to free.
            chn = alarm->chn;
            ZKH_DefaultNotifyMessageHandler(alarm->kind, alarm);
        }
        return true;
    }
    std::vector<bool> on_own_thread;
    std::vector<int32_t> codes;
    std::vector<uint32_t> messages;
    bool take = true;
    int32_t chn = -1;
};

// Makes the record from message text; for 5 the text holds the line "-chn 5", which is the number
// the window later reads back.
void* alarm_record(int32_t chn) {
    CtpNotifyMessage m{kCtpNotifyAlarm, "", "-type io\r\n-chn " + std::to_string(chn) + "\r\n\r\n",
                       true};
    return CtpMakeNotifyRecord(m, nullptr);
}

TEST(CtpQtListener, PostsFromOtherThreadsAreHandledOnTheTargetsThread) {
    int argc = 1;
    char name[] = "qt_listener_test";
    char* argv[] = {name, nullptr};
    // Keeps using argc and argv after its constructor, so both are locals that outlive it.
    QCoreApplication app(argc, argv);
    Window window;
    CtpQtListener listener(&window);
    std::thread producer([&] {
        // A made-up address that must not be followed or freed; this event carries no notify
        // record.
        listener.post(1027, kCtpEventConnected, reinterpret_cast<void*>(0x10));
        listener.post(1027, kCtpNotifyAlarm, alarm_record(5));
    });
    // Joined first, so both events are certainly queued when the next check finds that none has
    // been handled.
    producer.join();
    EXPECT_TRUE(window.codes.empty()) << "nothing runs on the posting thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(window.codes, (std::vector<int32_t>{kCtpEventConnected, kCtpNotifyAlarm}));
    EXPECT_EQ(window.messages, (std::vector<uint32_t>{1027u, 1027u}));
    EXPECT_EQ(window.on_own_thread, (std::vector<bool>{true, true}));
    EXPECT_EQ(window.chn, 5);

    // A handler that does not take the record, and a record whose events
    // never run: both are freed (LeakSanitizer checks).
    window.take = false;
    listener.post(1027, kCtpNotifyAlarm, alarm_record(6));
    QCoreApplication::processEvents();
    auto gone = std::make_unique<Window>();
    CtpQtListener orphan(gone.get());
    orphan.post(1027, kCtpNotifyAlarm, alarm_record(7));
    // Destroys the target with record 7 still in the queue. Qt discards the queued events of a
    // destroyed object, and the post after it finds no target at all.
    gone.reset();
    orphan.post(1027, kCtpNotifyAlarm, alarm_record(8));
}

}  // namespace
}  // namespace zandor
