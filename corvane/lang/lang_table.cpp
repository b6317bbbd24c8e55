#include "corvane/lang/lang_table.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace corvane::lang {
namespace {

// What tells one version of a file from the next without reading it.
struct FileStamp {
    bool exists = false;
    int64_t mtime_ns = 0;
    int64_t size = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return {true, static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_size), static_cast<uint64_t>(st.st_ino)};
}

struct LanguageState {
    std::mutex mutex;
    std::filesystem::path file;  // the chosen language file
    // The last file read, as it was then.
    std::filesystem::path cached_path;
    FileStamp cached_stamp;
    std::shared_ptr<const platform::ini::IniDocument> cached;
};

LanguageState& state() {
    static LanguageState s;
    return s;
}

// The file's text, read again only when it changed since the last read.
std::shared_ptr<const platform::ini::IniDocument> document_of(const std::filesystem::path& file) {
    LanguageState& s = state();
    const FileStamp stamp = stamp_of(file);
    std::lock_guard lock(s.mutex);
    if (s.cached && s.cached_path == file && s.cached_stamp == stamp) return s.cached;
    std::optional<platform::ini::IniDocument> loaded;
    if (stamp.exists) loaded = platform::ini::IniFile(file).load();
    s.cached = std::make_shared<const platform::ini::IniDocument>(
        loaded ? std::move(*loaded) : platform::ini::IniDocument{});
    s.cached_path = file;
    s.cached_stamp = stamp;
    return s.cached;
}

// Keeps at most `max_bytes` bytes of UTF-8 text, never half a character.
std::string cut_utf8(std::string text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    size_t end = 0;
    while (end < text.size()) {
        size_t length = platform::text::utf8_sequence_length(std::string_view(text).substr(end));
        if (length == 0) length = 1;  // a stray byte counts as one
        if (end + length > max_bytes) break;
        end += length;
    }
    text.resize(end);
    return text;
}

// The language name of the override file, when it has a usable one.
std::string override_language_name(std::string_view default_file_name) {
    const std::filesystem::path config = platform::paths::config_dir();
    if (config.empty()) return {};
    const std::string override_name = std::string(default_file_name) + "Config.ini";
    if (!platform::paths::is_safe_component(override_name)) return {};
    const platform::ini::IniFile file(config / override_name);
    std::string name = cut_utf8(file.get_string("themes", "Solution"), kThemeNameBufferBytes - 1);
    // The name becomes a file name: it may not leave the language folder.
    if (name.empty() || !platform::paths::is_safe_component(name + ".lang")) return {};
    return name;
}

}  // namespace

int ReadLanType(int default_value) {
    const platform::ini::IniFile user(platform::paths::from_windows(".\\user.xin"));
    return user.get_int("Lan", "type", default_value);
}

void InitLanguage(std::string_view default_file_name) {
    std::string name = override_language_name(default_file_name);
    if (name.empty()) {
        name = std::string(ReadLanType(kLanTypeChinese) == kLanTypeEnglish ? kEnglishLanguageName
                                                                           : kChineseLanguageName);
    }
    SetLanguageFile(platform::paths::resource("Language\\" + name + ".lang"));
}

std::filesystem::path CurrentLanguageFile() {
    LanguageState& s = state();
    std::lock_guard lock(s.mutex);
    return s.file;
}

void SetLanguageFile(const std::filesystem::path& file) {
    LanguageState& s = state();
    std::lock_guard lock(s.mutex);
    s.file = file;
}

std::string LangTextFallback(std::string_view key) {
    // '.' is ASCII and never a trail byte of UTF-8, so the first '.' byte is
    // the first dot character.
    const size_t dot = key.find('.');
    return std::string(dot == std::string_view::npos ? key : key.substr(dot + 1));
}

std::string LangTextFrom(const std::filesystem::path& file, std::string_view key) {
    if (!file.empty()) {
        const auto document = document_of(file);
        if (auto value = document->get("String", key); value && !value->empty())
            return cut_utf8(std::move(*value), kLangTextBufferBytes - 1);
    }
    return LangTextFallback(key);
}

std::string GetLangTextUtf8(std::string_view key) {
    return LangTextFrom(CurrentLanguageFile(), key);
}

QString GetLangText(std::string_view key) {
    return QString::fromStdString(GetLangTextUtf8(key));
}

}  // namespace corvane::lang
