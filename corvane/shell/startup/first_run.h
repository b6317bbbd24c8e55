// The start-up values kept in the working folder's INI files: the first-run
// step, the language choice and the image folder that follows from it.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::shell {

// `[Lan] type` values.
inline constexpr int32_t kLanguageChinese = 0;
inline constexpr int32_t kLanguageEnglish = 1;

// True when `locale_name` (as QLocale names it, "zh_CN") is one of the
// Chinese locales (Taiwan, PRC, Hong Kong, Singapore, Macao).
bool IsChineseLocale(const std::string& locale_name);

// The first-run step: only when `[Lan] isfirst` of user.xin reads 0 (a
// missing key reads 100), writes the language for `locale_name`, FNUM = 0,
// LNUM = 0 and isfirst = 1. Returns true when it ran.
bool RunFirstRunStep(const std::string& locale_name);

// The chosen language (`[Lan] type`; a missing key reads 0).
int32_t ChosenLanguage();

// "skin\\en" for English, "skin\\cn" for any other value.
std::string ImageFolderFor(int32_t language);

}  // namespace corvane::shell
