/*
 * Routes notices to a process-wide notifier held in an atomic pointer, where null selects the
 * built-in message box notifier, created on first use. The recording notifier instead stores each
 * notice and answers without showing a box. One mutex guards its list and its set answer.
 */
#include "platform/ui/notify.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/ui/notify_message_box.h"

namespace platform::ui {
namespace {

MessageBoxNotifier& default_notifier() {
    static MessageBoxNotifier instance;
    return instance;
}

std::atomic<Notifier*>& current() {
    static std::atomic<Notifier*> instance{nullptr};
    return instance;
}

}  // namespace

NoticeAnswer default_answer(NoticeButtons buttons) {
    switch (buttons) {
        case NoticeButtons::kOk:
            return NoticeAnswer::kOk;
        case NoticeButtons::kOkCancel:
        case NoticeButtons::kYesNoCancel:
            return NoticeAnswer::kCancel;
        case NoticeButtons::kYesNo:
            return NoticeAnswer::kNo;
    }
    return NoticeAnswer::kNone;
}

Notifier& notifier() {
    // Loaded once, so a concurrent set_notifier cannot make the pointer null between test and
    // dereference. A replaced notifier must still outlive calls already using it.
    Notifier* in_place = current().load();
    return in_place != nullptr ? *in_place : default_notifier();
}

Notifier* set_notifier(Notifier* replacement) {
    // Gives null when the default was in place; passing that null back restores it, so nested
    // replacements must be undone in reverse order.
    return current().exchange(replacement);
}

NoticeAnswer notify(const Notice& notice) {
    return notifier().show(notice);
}

NoticeAnswer notify(const std::string& text, const std::string& caption, NoticeIcon icon) {
    Notice notice;
    notice.text = text;
    notice.caption = caption;
    notice.icon = icon;
    return notify(notice);
}

struct RecordingNotifier::State {
    mutable std::mutex mutex;
    std::vector<Notice> notices;
    NoticeAnswer answer = NoticeAnswer::kNone;
};

RecordingNotifier::RecordingNotifier() : state_(std::make_unique<State>()) {}
RecordingNotifier::~RecordingNotifier() = default;

NoticeAnswer RecordingNotifier::show(const Notice& notice) {
    std::lock_guard lock(state_->mutex);
    state_->notices.push_back(notice);
    // With kNone set, a kYesNo notice gets kNo; a set kOk is returned even for that notice,
    // unchecked against its buttons.
    return state_->answer != NoticeAnswer::kNone ? state_->answer : default_answer(notice.buttons);
}

std::size_t RecordingNotifier::count() const {
    std::lock_guard lock(state_->mutex);
    return state_->notices.size();
}

Notice RecordingNotifier::last() const {
    std::lock_guard lock(state_->mutex);
    return state_->notices.empty() ? Notice{} : state_->notices.back();
}

void RecordingNotifier::answer_with(NoticeAnswer answer) {
    std::lock_guard lock(state_->mutex);
    state_->answer = answer;
}

}  // namespace platform::ui
