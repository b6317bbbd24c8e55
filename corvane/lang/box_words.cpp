/*
 * Looks up the message box title and button names in the current language and installs them in one
 * call; a later language change needs another call.
 */
#include "corvane/lang/box_words.h"

#include "corvane/lang/lang_table.h"
#include "platform/ui/notify_message_box.h"

namespace corvane::lang {

void SetMessageBoxWords() {
    platform::ui::BoxWords words;
    words.title = GetLangTextUtf8("MsgBox.Title");
    words.ok = GetLangTextUtf8("MsgBox.Ok");
    words.cancel = GetLangTextUtf8("MsgBox.Cancel");
    words.yes = GetLangTextUtf8("MsgBox.Yes");
    words.no = GetLangTextUtf8("MsgBox.No");
    words.close = GetLangTextUtf8("MsgBox.Close");
    platform::ui::set_box_words(words);
}

}  // namespace corvane::lang
