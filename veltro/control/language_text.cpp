/*
 * Finds the display text for a key in a language file chosen once per process. GetLangText makes
 * sure the choice is made, then LanguageText opens the file, cuts the text to length and falls
 * back to the key itself.
 */
#include "veltro/control/language_text.h"

#include <mutex>
#include <optional>

#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace veltro::control {
namespace {

// Cuts a text to a number of characters of UTF-8 without splitting one.
std::string cut_chars(std::string text, size_t max_chars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // UTF-8 continuation bytes have the form 10xxxxxx and start no character. With a limit of
        // 1, the bytes C3 A9 61 count C3, skip A9 and cut at 61, leaving the two-byte character
        // whole.
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        if (chars == max_chars) {
            text.resize(i);
            break;
        }
        ++chars;
    }
    return text;
}

// "menu.close" gives "close" and "a.b.c" gives "b.c", as only the first dot counts.
std::string fallback_text(std::string_view key) {
    const size_t dot = key.find('.');
    return std::string(dot == std::string_view::npos ? key : key.substr(dot + 1));
}

struct ProcessLanguage {
    std::once_flag chosen;
    std::filesystem::path file;
};

ProcessLanguage& process_language() {
    static ProcessLanguage language;
    return language;
}

}  // namespace

std::filesystem::path ChooseLanguageFile() {
    const platform::ini::IniFile config(platform::paths::resource("Config1.ini"));
    std::string name = cut_chars(config.get_string("themes", "Solution"), kThemeNameMaxChars);
    if (name.empty()) {
        const platform::ini::IniFile user(platform::paths::from_windows(".\\user.xin"));
        name = user.get_int("Lan", "type", 0) == 1 ? "SimpEnglish" : "SimpChinese";
    }
    // The theme name becomes a file name: it may not leave the folder.
    if (!platform::paths::is_safe_component(name + ".lang")) return {};
    return platform::paths::resource("Language\\" + name + ".lang");
}

std::string LanguageText(const std::filesystem::path& file, std::string_view key) {
    if (!file.empty()) {
        const platform::ini::IniFile language(file);
        std::string text = cut_chars(language.get_string("String", key), kLanguageTextMaxChars);
        if (!text.empty()) return text;
    }
    return fallback_text(key);
}

void InitLanguage() {
    ProcessLanguage& language = process_language();
    // Concurrent first callers wait until the file is set. It is not written again, so GetLangText
    // reads it without a lock.
    std::call_once(language.chosen, [&] { language.file = ChooseLanguageFile(); });
}

std::string GetLangText(std::string_view key) {
    InitLanguage();
    return LanguageText(process_language().file, key);
}

}  // namespace veltro::control
