#include "corvane/recordings/device_filter_box.h"

#include "corvane/lang/lang_table.h"
#include "corvane/recordings/serial_worker.h"

namespace corvane::recordings {

namespace {

constexpr const char* kAllDevicesKey = "LeftTop.AllSN";

}  // namespace

DeviceFilterBox::DeviceFilterBox(QWidget* parent) : QComboBox(parent) {
    setAccessibleName(lang::GetLangText("SeeVideos.ChooseDevice"));
    connect(this, &QComboBox::activated, this, [this] { emit Chosen(); });
}

void DeviceFilterBox::Start(SerialWorker& worker, DeviceSource source) {
    worker_ = &worker;
    source_ = std::move(source);
    // Refused: only "all devices" to choose from until the next ask.
    if (!Ask()) Fill({});
}

bool DeviceFilterBox::RestartRefused() {
    return refused_ && Ask();
}

bool DeviceFilterBox::Ask() {
    refused_ = !worker_->Post([this, source = source_] {
        std::vector<std::string> devices = source();
        QMetaObject::invokeMethod(
            this, [this, devices = std::move(devices)]() mutable { Fill(std::move(devices)); },
            Qt::QueuedConnection);
    });
    return !refused_;
}

void DeviceFilterBox::Fill(std::vector<std::string> devices) {
    devices_ = std::move(devices);
    clear();
    for (const std::string& device : devices_)
        addItem(QString::fromStdString(device));
    addItem(lang::GetLangText(kAllDevicesKey));
    setCurrentIndex(count() - 1);
    emit Filled();
}

DeviceFilter DeviceFilterBox::Filter() const {
    DeviceFilter filter{devices_, std::nullopt};
    if (currentText() != lang::GetLangText(kAllDevicesKey))
        filter.chosen = currentText().toStdString();
    return filter;
}

}  // namespace corvane::recordings
