// The click the split view hands on to the control it lives in, as a posted
// event: a left click in a pane that started no drag ends in the control as
// its own left button up (the control fires `onclick`). Posted, never sent:
// the split view never waits for the control.
//
//   kLeftButtonUp (514): `Value()` is the pane index, `Point()` the point in
//                        the pane.
//
// A new selection travels as the numbered message kPaneSelected (1026) of
// platform/ui/messages.h, with the pane index in wparam.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>

namespace veltro {

enum class SplitViewMessage : int {
    kLeftButtonUp = 514,
};

class SplitViewMessageEvent final : public QEvent {
public:
    SplitViewMessageEvent(SplitViewMessage message, int value, QPoint point = {});
    // The event type of every split-view message.
    static QEvent::Type EventType();

    SplitViewMessage Message() const { return message_; }
    int Value() const { return value_; }
    QPoint Point() const { return point_; }

private:
    SplitViewMessage message_;
    int value_;
    QPoint point_;
};

// Posts `message` to `target` (nothing when it is null); any thread.
void post_split_view_message(QObject* target, SplitViewMessage message, int value,
                             QPoint point = {});

}  // namespace veltro
