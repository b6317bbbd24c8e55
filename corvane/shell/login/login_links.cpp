#include "corvane/shell/login/login_links.h"

#include "corvane/shell/wait_box.h"

namespace corvane::shell {

void ShowWaitBox(QWidget*, const QString& caption, int ticks) {
    // Not a child of the dialog: it outlives the login it announces.
    PostShowWaitBox(caption, ticks);
}

void StartLocalDeviceList() {}

void WriteLocalDeviceList() {}

}  // namespace corvane::shell
