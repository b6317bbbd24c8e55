#include "corvane/shell/main/main_window_links.h"

namespace corvane::shell {

bool SelectedDeviceHasChannels() {
    return false;
}

std::string CloudToken() {
    return {};
}

void ShowOpenCloudHint(QWidget*) {}

void ShowFirstLoginHintDialog(QWidget*) {}

}  // namespace corvane::shell
