/*
 * Records what panes ask of a fake device and what a split view tells its control. Device calls
 * pass through Note, which stores the text and returns the preset answer; a mutex guards the list,
 * and readers get a copy. The collector turns Qt events into pairs of notice and value.
 */
#include "tests/veltro_splitview/fake_pane_device.h"

#include "platform/ui/messages.h"
#include "veltro/ui/splitview/split_view_messages.h"

namespace veltro_test {

int FakePaneDevice::Note(std::string call, int result) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    return result;
}

std::vector<std::string> FakePaneDevice::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

size_t FakePaneDevice::CallCount() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

bool MessageCollector::event(QEvent* e) {
    // Messages of both kinds are consumed even when they are not recorded; other events go on to
    // QObject.
    if (const auto* message = platform::ui::as_message(e)) {
        if (message->message() == platform::ui::Message::kPaneSelected)
            seen_.emplace_back(ControlNotice::kPaneSelected, static_cast<int>(message->wparam()));
        return true;
    }
    if (e->type() == veltro::SplitViewMessageEvent::EventType()) {
        const auto* message = static_cast<veltro::SplitViewMessageEvent*>(e);
        if (message->Message() == veltro::SplitViewMessage::kLeftButtonUp)
            seen_.emplace_back(ControlNotice::kLeftButtonUp, message->Value());
        return true;
    }
    return QObject::event(e);
}

int MessageCollector::Count(ControlNotice message) const {
    int n = 0;
    for (const auto& [m, v] : seen_)
        n += m == message;
    return n;
}

int MessageCollector::Last(ControlNotice message) const {
    // Stays -1 when no such notice has come.
    int last = -1;
    for (const auto& [m, v] : seen_)
        if (m == message) last = v;
    return last;
}

}  // namespace veltro_test
