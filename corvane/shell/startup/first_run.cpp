#include "corvane/shell/startup/first_run.h"

#include <array>

#include "corvane/lang/lang_table.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::shell {

namespace {

// A missing `isfirst` reads as this, so an absent file is no first run.
constexpr int32_t kIsFirstMissing = 100;

platform::ini::IniFile UserFile() {
    return platform::ini::IniFile(platform::paths::from_windows(".\\user.xin"));
}

}  // namespace

bool IsChineseLocale(const std::string& locale_name) {
    static constexpr std::array<const char*, 5> kChinese = {"zh_TW", "zh_CN", "zh_HK", "zh_SG",
                                                            "zh_MO"};
    for (const char* name : kChinese) {
        if (locale_name.rfind(name, 0) == 0) return true;
    }
    return false;
}

bool RunFirstRunStep(const std::string& locale_name) {
    platform::ini::IniFile user = UserFile();
    if (user.get_int("Lan", "isfirst", kIsFirstMissing) != 0) return false;
    // A read-only user.xin keeps its isfirst, so the step would run again at
    // every start: it stops here.
    if (user.set_int(
            "Lan", "type",
            IsChineseLocale(locale_name) ? lang::kLanTypeChinese : lang::kLanTypeEnglish) ==
        platform::ini::IniResult::kReadOnly)
        return false;
    platform::ini::IniFile(platform::paths::from_windows(".\\FirstNum.xin"))
        .set_int("FirstNum", "FNUM", 0);
    platform::ini::IniFile(platform::paths::from_windows(".\\FirstLogNum.xin"))
        .set_int("FirstLogNum", "LNUM", 0);
    user.set_int("Lan", "isfirst", 1);
    return true;
}

}  // namespace corvane::shell
