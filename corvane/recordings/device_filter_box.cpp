/*
 * Fills a combo box with device serial numbers that a worker fetches. `Ask` posts the source to
 * the worker, the answer returns through the event queue of the box's thread to `Take`, and `Fill`
 * rebuilds the entries. The flags note an ask under way, another wanted after it, and one that the
 * worker refused.
 */
#include "corvane/recordings/device_filter_box.h"

#include <QShowEvent>
#include <utility>

#include "corvane/account/stored_replies.h"
#include "corvane/lang/lang_table.h"
#include "corvane/recordings/serial_worker.h"

namespace corvane::recordings {

namespace {

constexpr const char* kAllDevicesKey = "LeftTop.AllSN";

}  // namespace

DeviceFilterBox::DeviceFilterBox(QWidget* parent) : QComboBox(parent) {
    setAccessibleName(lang::GetLangText("SeeVideos.ChooseDevice"));
    // `activated` comes only from a person's choice, so the `setCurrentIndex` in `Fill` does not
    // emit `Chosen`.
    connect(this, &QComboBox::activated, this, [this] { emit Chosen(); });
    if (account::StoredReplies* stored = account::StoredReplies::instance())
        connect(stored, &account::StoredReplies::Stored, this, &DeviceFilterBox::OnReplyStored);
}

void DeviceFilterBox::Start(SerialWorker& worker, DeviceSource source) {
    worker_ = &worker;
    source_ = std::move(source);
    // Refused: only "all devices" to choose from until the next ask.
    if (!Ask()) Fill({});
}

void DeviceFilterBox::AskAgain() {
    if (!worker_) return;
    if (asking_) {
        ask_again_ = true;
        return;
    }
    Ask();
}

bool DeviceFilterBox::RestartRefused() {
    return refused_ && Ask();
}

bool DeviceFilterBox::Ask() {
    refused_ = !worker_->Post([this, source = source_] {
        std::optional<std::vector<std::string>> devices = source();
        QMetaObject::invokeMethod(
            this, [this, devices = std::move(devices)]() mutable { Take(std::move(devices)); },
            Qt::QueuedConnection);
    });
    asking_ = !refused_;
    return !refused_;
}

void DeviceFilterBox::Take(std::optional<std::vector<std::string>> devices) {
    asking_ = false;
    if (devices) {
        Fill(std::move(*devices));
    } else if (!filled_) {
        Fill({});
    } else {
        // No list to read now: the choice stays as it is.
        emit Filled(false);
    }
    // The flag is cleared before asking, so several requests made during one ask lead to a single
    // further one.
    if (std::exchange(ask_again_, false)) Ask();
}

void DeviceFilterBox::Fill(std::vector<std::string> devices) {
    // Read before `devices_` and the entries are replaced, since `Filter` takes the choice from
    // the text shown.
    const std::optional<std::string> chosen = filled_ ? Filter().chosen : std::nullopt;
    const bool changed = !filled_ || devices != devices_;
    devices_ = std::move(devices);
    filled_ = true;
    clear();
    int current = -1;
    for (const std::string& device : devices_) {
        // Before the insertion, `count()` is the index this entry will get. With A, B and C
        // offered and B chosen, `current` becomes 1; if only A and C remain, it stays -1 and index
        // 2, the "all devices" entry, is selected.
        if (chosen && device == *chosen) current = count();
        addItem(QString::fromStdString(device));
    }
    addItem(lang::GetLangText(kAllDevicesKey));
    // The device a person chose, while it is offered; else all of them.
    setCurrentIndex(current >= 0 ? current : count() - 1);
    emit Filled(changed || (chosen && current < 0));
}

DeviceFilter DeviceFilterBox::Filter() const {
    DeviceFilter filter{devices_, std::nullopt};
    if (currentText() != lang::GetLangText(kAllDevicesKey))
        filter.chosen = currentText().toStdString();
    return filter;
}

void DeviceFilterBox::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored,
    // and does not ask again.
    if (!event->spontaneous()) AskAgain();
}

void DeviceFilterBox::OnReplyStored(account::AccountRequest request) {
    if (request == account::AccountRequest::kPostRemoteInfoReq && isVisible()) AskAgain();
}

}  // namespace corvane::recordings
