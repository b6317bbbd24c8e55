#include "corvane/shell/shell_text.h"

#include <cstring>

#include "corvane/app/shell_state.h"
#include "platform/base/paths.h"

namespace corvane::shell {

QString ShellText(const char* key) {
    // Until the language table is there: the text after the key's first dot.
    const char* dot = std::strchr(key, '.');
    return QString::fromUtf8(dot ? dot + 1 : key);
}

QString SkinImage(const char* name) {
    return QString::fromStdString(
        platform::paths::resource(corvane::app::g_skinDir + name).string());
}

}  // namespace corvane::shell
