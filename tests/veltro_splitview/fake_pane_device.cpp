#include "tests/veltro_splitview/fake_pane_device.h"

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
    if (e->type() != veltro::SplitViewMessageEvent::EventType()) return QObject::event(e);
    const auto* message = static_cast<veltro::SplitViewMessageEvent*>(e);
    seen_.emplace_back(message->Message(), message->Value());
    return true;
}

int MessageCollector::Count(veltro::SplitViewMessage message) const {
    int n = 0;
    for (const auto& [m, v] : seen_)
        n += m == message;
    return n;
}

int MessageCollector::Last(veltro::SplitViewMessage message) const {
    int last = -1;
    for (const auto& [m, v] : seen_)
        if (m == message) last = v;
    return last;
}

}  // namespace veltro_test
