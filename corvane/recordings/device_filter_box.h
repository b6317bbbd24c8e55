// The browsers' device filter: one entry per device of the filter source,
// then the "all devices" entry, which is chosen when the box is filled.
// The source (a reply file or a LAN search) is asked on a worker; the box
// is filled on the GUI thread when its answer comes. A worker refused its
// thread fills the box with "all devices" alone at once, and the source is
// asked again at the browser's next listing.
#pragma once

#include <QComboBox>
#include <string>
#include <vector>

#include "corvane/recordings/device_choices.h"
#include "corvane/recordings/media_listing.h"

namespace corvane::recordings {

class SerialWorker;

class DeviceFilterBox : public QComboBox {
    Q_OBJECT
public:
    explicit DeviceFilterBox(QWidget* parent = nullptr);

    // Asks `source` on `worker` (kept for as long as the box); `Filled`
    // follows.
    void Start(SerialWorker& worker, DeviceSource source);
    // Asks the source again when the last ask was refused its thread; true
    // when it was asked now.
    bool RestartRefused();
    void Fill(std::vector<std::string> devices);
    // The filter of the chosen entry.
    DeviceFilter Filter() const;

signals:
    // The devices came; all devices are chosen.
    void Filled();
    // A person chose an entry.
    void Chosen();

private:
    bool Ask();

    std::vector<std::string> devices_;
    SerialWorker* worker_ = nullptr;
    DeviceSource source_;
    bool refused_ = false;
};

}  // namespace corvane::recordings
