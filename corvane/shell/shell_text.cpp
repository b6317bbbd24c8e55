#include "corvane/shell/shell_text.h"

#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"

namespace corvane::shell {

QString ShellText(const char* key) {
    return lang::GetLangText(key);
}

QString SkinImage(const char* name) {
    return QString::fromStdString(lang::SkinImagePath(name).string());
}

}  // namespace corvane::shell
