#include "corvane/shell/main/main_window_links.h"

#include "corvane/account/device_tables.h"
#include "corvane/app/shell_state.h"

namespace corvane::shell {

bool SelectedDeviceHasChannels() {
    const int32_t index = corvane::app::g_selectedDevice;
    const account::DeviceTable& table = account::g_remoteInfos;
    if (index < 0 || index >= table.count()) return false;
    const account::RemoteInfo* device = table.at(index);
    // A recorder (type 1) or a camera with several channels.
    return device && (device->RemoteType == 1 || device->ChannelCount > 1);
}

std::string CloudToken() {
    return {};
}

void ShowOpenCloudHint(QWidget*) {}

void ShowFirstLoginHintDialog(QWidget*) {}

}  // namespace corvane::shell
