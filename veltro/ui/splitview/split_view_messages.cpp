/*
 * Wraps split view messages in a Qt event whose type is registered once, on first use, and posts
 * them to a target.
 */
#include "veltro/ui/splitview/split_view_messages.h"

#include <QCoreApplication>

namespace veltro {

SplitViewMessageEvent::SplitViewMessageEvent(SplitViewMessage message, int value, QPoint point)
    : QEvent(EventType()), message_(message), value_(value), point_(point) {}

QEvent::Type SplitViewMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void post_split_view_message(QObject* target, SplitViewMessage message, int value, QPoint point) {
    if (!target) return;
    // The event queue takes ownership and deletes the event.
    QCoreApplication::postEvent(target, new SplitViewMessageEvent(message, value, point));
}

}  // namespace veltro
