// What the login dialog takes from the rest of the client: the wait box and
// the local device list of the LAN search.
#pragma once

#include <QString>
#include <string>

class QDialog;
class QWidget;

namespace corvane::shell {

// Shows the wait box for `ticks` ticks with `caption` (none when empty).
void ShowWaitBox(QWidget* parent, const QString& caption, int ticks);
// Shows a wait box with `caption` (none when empty), a child of `parent`,
// until the caller ends it.
QDialog* OpenWaitBox(QWidget* parent, const QString& caption);

// Starts the LAN search that writes the local device list on its worker,
// with the logins kept for `account_user`'s devices. A search that is
// already running is left to write the list (it began moments ago).
void StartLocalDeviceList(const std::string& account_user);
// True while that worker runs.
bool LocalDeviceListRunning();

}  // namespace corvane::shell
