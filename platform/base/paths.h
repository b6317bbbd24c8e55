// Where files live, and which names may become part of a path.
//
// The program's writable working directory is its per-user data directory,
// so every ".\name" the system reads or writes lands there. Per-user settings
// (the registry stand-in, the protection key) live in the config directory.
// Read-only resources (language files, images) come from the install or the
// source tree.
//
//   data dir:     $CORVANE_DATA_DIR, else $XDG_DATA_HOME/corvane, else ~/.local/share/corvane
//   config dir:   $CORVANE_CONFIG_DIR, else $XDG_CONFIG_HOME/corvane, else ~/.config/corvane
//   resource dir: $CORVANE_RESOURCE_DIR, else <exe>/../share/corvane, else <source>/resources
//
// The environment is read on every call (tests point the variables at
// temporary folders). The data and config folders are created with mode 0700
// when missing; an existing folder keeps its mode.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform::paths {

// The folders; an empty path when no folder can be determined or created.
std::filesystem::path data_dir();
std::filesystem::path config_dir();
std::filesystem::path resource_dir();
// Where the data folder is or would be, whether or not it can be used (for
// saying which folder is wrong); empty when no home is known.
std::filesystem::path data_dir_location();

// The user's home directory ($HOME, else the password database).
std::filesystem::path home_dir();

// Maps a Windows path as stored in a file or given as a default:
//   "\" becomes "/";
//   "C:\x" (any drive letter, any case; also "C:x" and "C:") becomes home_dir()/x,
//   and so does "\x" (the root of the current drive);
//   ".\x" and any other relative path (a bare name included) becomes data_dir()/x;
//   a POSIX absolute path ("/...") is kept as it is.
// A UNC path ("\\server\share") has no meaning here and maps to an empty path.
// The result is not checked against ".." (stored paths are the user's own).
std::filesystem::path from_windows(std::string_view stored);

// A read-only resource by its Windows-style relative name ("Language\x.lang").
std::filesystem::path resource(std::string_view relative);

// True when `name`, which came from a device or a server (a serial number, a
// file name), may be used as one path component: not empty, at most 255
// bytes, no '/', '\', no ".." anywhere, not ".", no control character
// (bytes below 0x20, and 0x7F).
bool is_safe_component(std::string_view name);

// True when `name` may be used as (part of) an INI section name: not empty,
// no ']' and no control character (a line break would start a new line).
bool is_safe_section_name(std::string_view name);

}  // namespace platform::paths
