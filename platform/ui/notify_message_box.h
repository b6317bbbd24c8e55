// The default notifier (see notify.h): a modal QMessageBox on the GUI
// thread, or nothing but a debug line where no screen is there.
//
// Every box looks alike: the program's one title in a title row of its own
// (no frame of the window manager's, whose buttons would offer to minimise
// or maximise it) with a close button, its text as plain text, buttons
// named in the program's language (set_box_words), a flat sign for its kind
// and the look of the application's style; it shows centred on the window
// it belongs to (the notice's parent's window, else the active one).
#pragma once

#include <memory>
#include <string>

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

// The box the notifier shows for `notice`, not yet shown; call on the GUI
// thread. Its text is always plain text.
std::unique_ptr<QMessageBox> message_box_for(const Notice& notice);

// The words of a box besides its text, in the program's language (UTF-8):
// the one title every box has, the buttons' names and the name of the close
// button of its title row. An empty word keeps Qt's own (the title then is
// the notice's caption, else the program's name). The program sets them
// once it has chosen its language.
struct BoxWords {
    std::string title;
    std::string ok;
    std::string cancel;
    std::string yes;
    std::string no;
    std::string close;
};
void set_box_words(const BoxWords& words);
BoxWords box_words();

// True when a box can be shown to a person: a QApplication exists and its
// platform is not the offscreen or minimal one.
bool can_show_message_boxes();

}  // namespace platform::ui
