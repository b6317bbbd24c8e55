// The browsers' device filter: one entry per device of the filter source,
// then the "all devices" entry, which is chosen when the box is filled.
// The source (a reply file or a LAN search) is asked on a worker; the box
// is filled on the GUI thread when its answer comes.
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

    // Asks `source` on `worker`; `Filled` follows.
    void Start(SerialWorker& worker, DeviceSource source);
    void Fill(std::vector<std::string> devices);
    // The filter of the chosen entry.
    DeviceFilter Filter() const;

signals:
    // The devices came; all devices are chosen.
    void Filled();
    // A person chose an entry.
    void Chosen();

private:
    std::vector<std::string> devices_;
};

}  // namespace corvane::recordings
