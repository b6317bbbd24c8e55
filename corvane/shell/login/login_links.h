// What the login dialog takes from the rest of the client: the wait box and
// the local device list of the LAN search.
#pragma once

#include <QString>

class QWidget;

namespace corvane::shell {

// Shows the wait box for `ticks` ticks with `caption` (none when empty).
void ShowWaitBox(QWidget* parent, const QString& caption, int ticks);

// Starts the LAN search that writes the local device list, on a worker.
void StartLocalDeviceList();
// The local login's run of the same (the list the main window then shows).
void WriteLocalDeviceList();

}  // namespace corvane::shell
