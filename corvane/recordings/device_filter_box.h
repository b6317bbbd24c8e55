// The browsers' device filter: one entry per device of the filter source,
// then the "all devices" entry, which is chosen when the box is first
// filled. The source (a reply file or a LAN search) is asked on a worker;
// the box is filled on the GUI thread when its answer comes.
//
// The choice follows the device list: the source is asked again each time
// the box is shown and each time a device list reply is stored while it
// shows, and the device a person chose stays chosen while it is offered.
// An answer without a list (no reply, one that is no list, a search that
// could not run) leaves the choice as it was. A worker refused its thread
// fills the box with "all devices" alone at once, and the source is asked
// again at the browser's next listing.
#pragma once

#include <QComboBox>
#include <optional>
#include <string>
#include <vector>

#include "corvane/account/sppacket.h"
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
    // Asks the source again, once the ask under way has answered.
    void AskAgain();
    // Asks the source again when the last ask was refused its thread; true
    // when it was asked now.
    bool RestartRefused();
    void Fill(std::vector<std::string> devices);
    // The filter of the chosen entry.
    DeviceFilter Filter() const;

signals:
    // The source answered; `changed`: the entries or the chosen one are not
    // those of before.
    void Filled(bool changed);
    // A person chose an entry.
    void Chosen();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool Ask();
    void Take(std::optional<std::vector<std::string>> devices);
    void OnReplyStored(account::AccountRequest request);

    std::vector<std::string> devices_;
    SerialWorker* worker_ = nullptr;
    DeviceSource source_;
    bool filled_ = false;
    bool refused_ = false;
    bool asking_ = false;
    // Asked for while an ask was under way.
    bool ask_again_ = false;
};

}  // namespace corvane::recordings
