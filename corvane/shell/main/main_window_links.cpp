#include "corvane/shell/main/main_window_links.h"

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/shell/open_cloud_hint.h"
#include "corvane/shell/small_dialogs.h"
#include "corvane/shell/wait_box.h"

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
    return corvane::app::g_cloudToken;
}

void ShowOpenCloudHint(QWidget* parent) {
    COpenCloudeTiShiDia hint(parent);
    hint.exec();
}

void ShowFirstLoginHintDialog(QWidget* parent) {
    // The login is over: its wait box would stand on top of the hint.
    EndPostedWaitBoxes();
    // Modeless: it closes and deletes itself.
    auto* hint = new CFirstLoginDialog(parent);
    hint->show();
}

void ShowAboutBox(QWidget* parent) {
    CAboutDlg about(parent);
    about.exec();
}

}  // namespace corvane::shell
