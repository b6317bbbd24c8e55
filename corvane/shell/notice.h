// The client's information boxes: a language text with the client's small
// caption ("Main.SmallTishTitle") and the information icon, through the
// process's notifier (platform/ui/notify.h).
#pragma once

#include <string_view>

class QWidget;

namespace corvane::shell {

void ShowInfoNotice(std::string_view text_key, QWidget* parent = nullptr);

}  // namespace corvane::shell
