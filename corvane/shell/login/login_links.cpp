#include "corvane/shell/login/login_links.h"

#include "corvane/devices/local_list_worker.h"
#include "corvane/shell/wait_box.h"

namespace corvane::shell {

void ShowWaitBox(QWidget*, const QString& caption, int ticks) {
    // Not a child of the dialog: it outlives the login it announces.
    PostShowWaitBox(caption, ticks);
}

void StartLocalDeviceList(const std::string& account_user) {
    devices::StartLocalListWorker(account_user);
}

bool LocalDeviceListRunning() {
    return devices::LocalListWorkerRunning();
}

}  // namespace corvane::shell
