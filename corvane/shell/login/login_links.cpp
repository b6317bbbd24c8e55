#include "corvane/shell/login/login_links.h"

namespace corvane::shell {

void ShowWaitBox(QWidget*, const QString&, int) {}

void StartLocalDeviceList() {}

void WriteLocalDeviceList() {}

}  // namespace corvane::shell
