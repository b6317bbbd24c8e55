/*
 * Both texts are looked up by key at each call, so a notice uses the language table as it stands
 * then.
 */
#include "corvane/shell/notice.h"

#include "corvane/lang/lang_table.h"
#include "platform/ui/notify.h"

namespace corvane::shell {

void ShowInfoNotice(std::string_view text_key, QWidget* parent) {
    platform::ui::Notice notice;
    notice.caption = lang::GetLangTextUtf8("Main.SmallTishTitle");
    notice.text = lang::GetLangTextUtf8(text_key);
    notice.icon = platform::ui::NoticeIcon::kInformation;
    notice.parent = parent;
    platform::ui::notify(notice);
}

}  // namespace corvane::shell
