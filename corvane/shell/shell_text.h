// The shell's texts: a language key looked up in the current language table,
// as a QString for the widgets.
#pragma once

#include <QString>
#include <string>

namespace corvane::shell {

QString ShellText(const char* key);

// An image of the current language's folder ("\\login\\sure.png"), as a path
// under the resource folder.
QString SkinImage(const char* name);

}  // namespace corvane::shell
