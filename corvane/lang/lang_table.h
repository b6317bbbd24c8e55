// The client's language table: every text a window shows is looked up by a
// key such as "LoginDlg.Login" in the chosen language file.
//
// The language file is "Language/<name>.lang" in the resource folder, an INI
// file in UTF-8 whose section [String] holds "Section.Name=text" lines (the
// video control reads the same files). The name is chosen once at start by
// `InitLanguage`:
//   1. the override file "<default file name>Config.ini" in the user's config
//      folder, when its [themes] Solution is not empty (at most 63 bytes, and
//      only when it can name a file in the language folder);
//   2. else [Lan] type of ".\user.xin": 1 gives "SimpEnglish", any other
//      value (missing included) "SimpChinese".
//
// A lookup never fails: a missing file, section, key or an empty value gives
// the text after the key's first '.' (the whole key when it has none). A
// value is cut to 299 bytes without splitting a character.
//
// The file is read once and kept until its modification time, size or inode
// changes, so a dialog that looks up dozens of keys reads it once.
//
// Language texts are display text, never formats: callers fill in values
// with QString::arg.
//
// Every function may be called from any thread.
#pragma once

#include <QString>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::lang {

// The lookup's buffer: a value keeps at most kLangTextBufferBytes - 1 bytes.
inline constexpr size_t kLangTextBufferBytes = 300;
// The override file's Solution is read into a buffer of this many bytes.
inline constexpr size_t kThemeNameBufferBytes = 64;

inline constexpr std::string_view kDefaultLanguageFileName = "SimpEnglish.lang";
inline constexpr std::string_view kChineseLanguageName = "SimpChinese";
inline constexpr std::string_view kEnglishLanguageName = "SimpEnglish";

// [Lan] type values of ".\user.xin".
inline constexpr int kLanTypeChinese = 0;
inline constexpr int kLanTypeEnglish = 1;

// Chooses the language file (rules above). Start-up calls it once before any
// window is made; a later call chooses again (tests).
void InitLanguage(std::string_view default_file_name = kDefaultLanguageFileName);

// The chosen language file; empty before `InitLanguage`.
std::filesystem::path CurrentLanguageFile();

// Puts `file` in place as the chosen language file (an empty path: none).
void SetLanguageFile(const std::filesystem::path& file);

// The text of `key` in the chosen language, or its fallback.
QString GetLangText(std::string_view key);
std::string GetLangTextUtf8(std::string_view key);

// The text of `key` in `file` (an empty path gives the fallback).
std::string LangTextFrom(const std::filesystem::path& file, std::string_view key);

// The text after the key's first '.', or the key itself.
std::string LangTextFallback(std::string_view key);

// [Lan] type of ".\user.xin" (`default_value` when missing).
int ReadLanType(int default_value);

}  // namespace corvane::lang
