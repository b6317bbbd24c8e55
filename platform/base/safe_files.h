// Opening files and folders whose names a person or a server can choose.
//
// A FIFO or a device put where the program expects a picture or a reply
// would block an open or a read for good (on the GUI thread, a frozen
// window), and a symbolic link put where it expects a folder would send its
// writes and deletions elsewhere. These calls refuse both: a file is read
// only when the opened descriptor is a regular file, and a folder below a
// base folder is reached one real folder at a time, never through a link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/unique_fd.h"

namespace platform::files {

// The whole of `path` when it is a regular file of at most `max_bytes`;
// nothing otherwise, with `*error` (when given) set to the reason: an errno
// value of the open or read, EINVAL for anything but a regular file, EFBIG
// for a larger file. The open never blocks.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, uint64_t max_bytes,
                                             int* error = nullptr);

// The folder `relative` (with '/' separators; empty or "." is `base`
// itself) below `base`, opened for openat() and kin. Every component below
// `base` must be a real folder: a symbolic link, or anything else, is
// refused (errno ELOOP or ENOTDIR). With `make`, missing folders are created
// with mode 0700. `base` itself may be reached through links. Fails with
// EINVAL for an absolute `relative` or a ".." component.
UniqueFd open_folder_below(const std::filesystem::path& base, const std::filesystem::path& relative,
                           bool make);

// `path` split at `base`: the folder part and the last component, when
// `path` lies below `base`; nothing otherwise (also for ".." components).
struct BelowPath {
    std::filesystem::path folder;  // relative to base; may be empty
    std::string name;
};
std::optional<BelowPath> split_below(const std::filesystem::path& base,
                                     const std::filesystem::path& path);

}  // namespace platform::files
