// Telling the person that the wall's snapshots or recordings cannot be
// written, and why: one notice through the process's notifier
// (platform/ui/notify.h), saying for each folder that cannot be used why,
// and then the folder on a line of its own.
#pragma once

#include <string_view>
#include <system_error>
#include <vector>

#include <QString>

#include "corvane/devices/media_folders.h"

class QWidget;

namespace corvane::devices {

// Why a folder cannot be used, in the person's language where the client
// has words for it, else the system's.
QString FolderFaultReason(const std::error_code& error);

// `text_key` names a text with the reason as %1. Nothing is shown when
// there is no fault. GUI thread.
void ShowFolderFaults(std::string_view text_key, const std::vector<FolderFault>& faults,
                      QWidget* parent);

}  // namespace corvane::devices
