// The default notifier (see notify.h): a modal QMessageBox on the GUI
// thread, or nothing but a debug line where no screen is there.
//
// Every box looks alike: the program's one title, its text as plain text,
// buttons named in the program's language (set_box_words) and the look of
// the application's style; it shows centred on the window it belongs to
// (the notice's parent's window, else the active one).
#pragma once

#include <QMessageBox>
#include <memory>
#include <string>

#include "platform/ui/notify.h"

namespace platform::ui {

class MessageBoxNotifier final : public Notifier {
public:
    NoticeAnswer show(const Notice& notice) override;
};

// True when a box can be shown to a person: a QApplication exists and its
// platform is not the offscreen or minimal one.
bool can_show_message_boxes();

// The words of a box besides its text, in the program's language (UTF-8):
// the one title every box has, and the buttons' names. An empty word keeps
// Qt's own (the title then is the notice's caption, else the program's
// name). The program sets them once it has chosen its language.
struct BoxWords {
    std::string title;
    std::string ok;
    std::string cancel;
    std::string yes;
    std::string no;
};
void set_box_words(const BoxWords& words);
BoxWords box_words();

// The box that shows `notice`, not yet shown; call on the GUI thread.
std::unique_ptr<QMessageBox> make_message_box(const Notice& notice);

}  // namespace platform::ui
