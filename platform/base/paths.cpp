#include "platform/base/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#ifndef CORVANE_SOURCE_RESOURCE_DIR
#define CORVANE_SOURCE_RESOURCE_DIR ""
#endif

namespace platform::paths {

namespace fs = std::filesystem;

namespace {

// An absolute path from the environment, or nothing (the XDG rules ignore a
// relative value).
fs::path env_dir(const char* name) {
    const char* v = std::getenv(name);
    if (!v || v[0] != '/') return {};
    return fs::path(v);
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Creates `dir` (mode 0700) and its missing parents (default mode); returns
// `dir` when it is a directory afterwards, else an empty path.
fs::path ensure_private_dir(const fs::path& dir) {
    if (dir.empty()) return {};
    if (is_folder(dir)) return dir;
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return is_folder(dir) ? dir : fs::path();
}

// Where a user folder is or would be.
fs::path user_dir_location(const char* override_var, const char* xdg_var, const char* fallback) {
    if (fs::path p = env_dir(override_var); !p.empty()) return p;
    if (fs::path p = env_dir(xdg_var); !p.empty()) return p / "corvane";
    fs::path home = home_dir();
    return home.empty() ? fs::path() : home / fallback / "corvane";
}

fs::path user_dir(const char* override_var, const char* xdg_var, const char* fallback) {
    return ensure_private_dir(user_dir_location(override_var, xdg_var, fallback));
}

fs::path executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

// Windows separators to '/', with runs of separators kept as they are (the
// filesystem treats "a//b" as "a/b").
std::string to_slashes(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

bool is_drive_prefix(std::string_view s) {
    return s.size() >= 2 && s[1] == ':' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// Joins `rest` (already with '/') below `base`, dropping the separators it
// starts with so that it cannot replace `base`.
fs::path below(const fs::path& base, std::string_view rest) {
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    if (base.empty()) return {};
    return rest.empty() ? base : base / fs::path(std::string(rest));
}

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

}  // namespace

fs::path home_dir() {
    if (fs::path p = env_dir("HOME"); !p.empty()) return p;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/') {
        return {};
    }
    return fs::path(found->pw_dir);
}

fs::path data_dir() {
    return user_dir("CORVANE_DATA_DIR", "XDG_DATA_HOME", ".local/share");
}

fs::path data_dir_location() {
    return user_dir_location("CORVANE_DATA_DIR", "XDG_DATA_HOME", ".local/share");
}

fs::path config_dir() {
    return user_dir("CORVANE_CONFIG_DIR", "XDG_CONFIG_HOME", ".config");
}

fs::path resource_dir() {
    if (fs::path p = env_dir("CORVANE_RESOURCE_DIR"); !p.empty()) return p;
    if (fs::path exe = executable_dir(); !exe.empty()) {
        fs::path installed = exe.parent_path() / "share" / "corvane";
        if (is_folder(installed)) return installed;
    }
    fs::path source(CORVANE_SOURCE_RESOURCE_DIR);
    if (!source.empty() && is_folder(source)) return source;
    return {};
}

fs::path from_windows(std::string_view stored) {
    if (!stored.empty() && stored.front() == '/') return fs::path(std::string(stored));
    if (stored.size() >= 2 && stored[0] == '\\' && stored[1] == '\\') return {};
    std::string text = to_slashes(stored);
    std::string_view rest(text);
    if (is_drive_prefix(rest)) {
        rest.remove_prefix(2);
        return below(home_dir(), rest);
    }
    // "\x" is the root of the current drive, taken as "C:\x".
    if (!rest.empty() && rest.front() == '/') return below(home_dir(), rest);
    // ".\x", "./x" and "x" land in the working directory.
    while (rest.size() >= 2 && rest[0] == '.' && rest[1] == '/')
        rest.remove_prefix(2);
    if (rest == ".") rest = {};
    return below(data_dir(), rest);
}

fs::path resource(std::string_view relative) {
    std::string text = to_slashes(relative);
    std::string_view rest(text);
    while (rest.size() >= 2 && rest[0] == '.' && rest[1] == '/')
        rest.remove_prefix(2);
    return below(resource_dir(), rest);
}

bool is_safe_component(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == ".") return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || is_control(c)) return false;
    }
    return true;
}

bool is_safe_section_name(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c == ']' || is_control(c)) return false;
    }
    return true;
}

}  // namespace platform::paths
