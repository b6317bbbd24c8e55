// Numbered messages between the system's objects and threads.
//
// The numbers are the ones the whole system agrees on (a window message that
// one part posts and another handles). A message travels as a MessageEvent
// carrying its values as they are, never packed into one integer: a
// rectangle stays a rectangle, a record stays a record.
//
//   post(target, ...)        queues the event to the target's thread; any
//                            thread may post; never waits.
//   send(target, ...)        on the target's thread: handled at once; from
//                            another thread: a blocking queued call that
//                            waits until the target's thread has handled
//                            it. Only worker threads that may wait for the
//                            GUI thread send (a caller of a control member);
//                            a decode, network or present thread never does:
//                            it posts.
//   send_notify(target, ...) handled at once on the target's thread,
//                            posted from any other thread (never waits).
//
// The target must be alive when a message is posted or sent to it; objects
// that other threads address after they may have gone are reached through a
// Mailbox (mailbox.h) instead.
#pragma once

#include <QEvent>
#include <QObject>
#include <QVariant>
#include <cstdint>

namespace platform::ui {

enum class Message : int32_t {
    kNone = 0,
    // A file reader's playing progress (per mille, milliseconds since start).
    kFileProgress = 1025,
    // A picture was presented (the target rectangle) / a pane was selected
    // (the pane index), depending on the receiver.
    kPresented = 1026,
    kPaneSelected = 1026,
    // A decode thread starts jitter buffering / a direct CTP connection's
    // notification / a remote source's download progress, depending on the
    // receiver.
    kJitterBuffering = 1027,
    kCtpNotify = 1027,
    kDownloadProgress = 1027,
    // Page messages of the client's main window (1029 to 1043).
    kShowLivePage = 1029,
    kShowRecordsPage = 1030,
    kShowPhotosPage = 1031,
    kShowSettingsPage = 1032,
    kShowCloudPage = 1037,
    kShowCloudFiles = 1038,
    kHideSettingsButton = 1042,
    kFirstRun = 1043,
    // Firmware-upgrade progress (event number 1 to 6).
    kFirmwareProgress = 1125,
    kShowChannelPicker = 1227,
    kHideChannelPicker = 1228,
    // The motion-area editor added or deleted an area.
    kMotionAreaChanged = 20001,
};

inline constexpr int32_t kFirstPageMessage = 1029;
inline constexpr int32_t kLastPageMessage = 1043;

// The one event type that carries every numbered message.
QEvent::Type message_event_type();

class MessageEvent final : public QEvent {
public:
    explicit MessageEvent(Message message, int64_t wparam = 0, int64_t lparam = 0,
                          QVariant value = {});

    Message message() const { return message_; }
    int32_t number() const { return static_cast<int32_t>(message_); }
    int64_t wparam() const { return wparam_; }
    int64_t lparam() const { return lparam_; }
    // What the message carries beyond its two numbers (a rectangle, a
    // record, a text); invalid when nothing.
    const QVariant& value() const { return value_; }

    // The handler's answer, returned by send().
    void set_result(int64_t result) { result_ = result; }
    int64_t result() const { return result_; }

private:
    Message message_;
    int64_t wparam_;
    int64_t lparam_;
    QVariant value_;
    int64_t result_ = 0;
};

// The event as a message, or null when it is another kind of event.
const MessageEvent* as_message(const QEvent* event);
MessageEvent* as_message(QEvent* event);

void post(QObject* target, Message message, int64_t wparam = 0, int64_t lparam = 0,
          QVariant value = {});

// The handler's result (0 when it set none, or when the target is null).
int64_t send(QObject* target, Message message, int64_t wparam = 0, int64_t lparam = 0,
             QVariant value = {});

void send_notify(QObject* target, Message message, int64_t wparam = 0, int64_t lparam = 0,
                 QVariant value = {});

}  // namespace platform::ui
