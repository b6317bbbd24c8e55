// The default notifier (see notify.h): a modal QMessageBox on the GUI
// thread, or nothing but a debug line where no screen is there.
#pragma once

#include "platform/ui/notify.h"

namespace platform::ui {

class MessageBoxNotifier final : public Notifier {
public:
    NoticeAnswer show(const Notice& notice) override;
};

// True when a box can be shown to a person: a QApplication exists and its
// platform is not the offscreen or minimal one.
bool can_show_message_boxes();

}  // namespace platform::ui
