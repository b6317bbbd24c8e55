// The default notifier (see notify.h): a modal QMessageBox on the GUI
// thread, or nothing but a debug line where no screen is there.
#pragma once

#include <memory>

#include "platform/ui/notify.h"

class QMessageBox;

namespace platform::ui {

// Gives the box its buttons and makes the one it answers with when nobody
// is there (default_answer: No or Cancel where it has them) the one Enter
// presses, so that a hurried Enter never confirms what cannot be undone.
void set_buttons(QMessageBox& box, NoticeButtons buttons);

class MessageBoxNotifier final : public Notifier {
public:
    NoticeAnswer show(const Notice& notice) override;
};

// The box the notifier shows for `notice`, not yet shown. Its text is
// always plain text.
std::unique_ptr<QMessageBox> message_box_for(const Notice& notice);

// True when a box can be shown to a person: a QApplication exists and its
// platform is not the offscreen or minimal one.
bool can_show_message_boxes();

}  // namespace platform::ui
