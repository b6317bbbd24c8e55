// What the main window takes from the rest of the client: the device table,
// the cloud token and the small dialogs it opens.
#pragma once

#include <string>

class QWidget;

namespace corvane::shell {

// True when the selected device (the device list's index into the device
// table) is a recorder or has more than one channel: the live page then
// shows the channel picker.
bool SelectedDeviceHasChannels();

// The cloud file service's current access token.
std::string CloudToken();

// The open-cloud hint, modal over `parent`.
void ShowOpenCloudHint(QWidget* parent);

// The first-login hint, modeless, as a child of `parent`.
void ShowFirstLoginHintDialog(QWidget* parent);

// The About box, modal over `parent`.
void ShowAboutBox(QWidget* parent);

}  // namespace corvane::shell
