#include "corvane/shell/login/login_links.h"

#include <limits>

#include "corvane/devices/local_list_worker.h"
#include "corvane/shell/shell_text.h"
#include "corvane/shell/wait_box.h"

namespace corvane::shell {

void ShowWaitBox(QWidget*, const QString& caption, int ticks) {
    // Not a child of the dialog: it outlives the login it announces.
    PostShowWaitBox(caption, ticks);
}

QDialog* OpenWaitBox(QWidget* parent, const QString& caption) {
    auto* box = new CDlgWait(parent);
    box->setObjectName(QStringLiteral("loginWaitBox"));
    box->SetText(caption);
    if (caption.isEmpty()) box->setAccessibleName(ShellText("DlgWait.ErErSong"));
    // It lasts as long as the wait it tells of: its owner ends it.
    box->SetTickLimit(std::numeric_limits<int>::max());
    box->show();
    return box;
}

void StartLocalDeviceList(const std::string& account_user) {
    devices::StartLocalListWorker(account_user);
}

bool LocalDeviceListRunning() {
    return devices::LocalListWorkerRunning();
}

}  // namespace corvane::shell
