// The texts of the video control's own windows (pane menu, Wi-Fi dialog), in
// the user's language.
//
// The language file is chosen once, when the first control is created: the
// theme name from `[themes] Solution` of "Config1.ini" in the application's
// folder (at most 64 characters); when that is empty, "SimpEnglish" when
// `[Lan] type` of the working folder's "user.xin" is 1, else "SimpChinese".
// The file is "Language/<name>.lang" in the application's folder. A text is
// `[String] <key>` of that file (at most 300 characters); when the file or
// the text is missing, the text is the part of the key after its first '.',
// or the whole key when it has none.
//
// Language files are UTF-8. Every function may be called from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltro::control {

inline constexpr size_t kThemeNameMaxChars = 64;
inline constexpr size_t kLanguageTextMaxChars = 300;

// The language file as the rules above choose it now (empty when the theme
// name cannot name a file).
std::filesystem::path ChooseLanguageFile();

// The text for `key` from `file` (an empty path gives the fallback).
std::string LanguageText(const std::filesystem::path& file, std::string_view key);

// The text for `key` from the file chosen at the first call of this
// function or of `InitLanguage`.
std::string GetLangText(std::string_view key);

// Chooses the process's language file now unless it was chosen already
// (control creation calls this).
void InitLanguage();

}  // namespace veltro::control
