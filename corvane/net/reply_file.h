// Reply files: the raw or decoded body of one server reply, in the data
// folder, for the GUI thread to read with the XML reader.
//
// A reply file is created with mode 0600 (also when an older file had a
// wider mode) in a folder of mode 0700, never through a symbolic link (every
// folder below the data folder must be a real one, and so must the file),
// and written in pieces of at most `kReplyPieceBytes`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/unique_fd.h"

namespace corvane::net {

inline constexpr size_t kReplyPieceBytes = 1024;

// `name` ("login.xsf", ".\\AlarmInfo\\pAlarmInfo1.xsf") in the data folder; the
// folders on the way are made with mode 0700. Empty when there is no data
// folder, `name` tries to leave it, or a folder on the way is not a real one.
std::filesystem::path reply_path(std::string_view name);

class ReplyFile {
public:
    // Creates the file or empties an existing one.
    explicit ReplyFile(const std::filesystem::path& path);
    ReplyFile(const ReplyFile&) = delete;
    ReplyFile& operator=(const ReplyFile&) = delete;

    bool ok() const { return fd_.valid(); }
    // Appends `bytes`; false when the disk refuses.
    bool write(std::string_view bytes);
    bool close();

private:
    platform::UniqueFd fd_;
};

// Creates `path` with exactly `bytes`.
bool write_reply_file(const std::filesystem::path& path, std::string_view bytes);

// Removes a reply file before its request starts, so that nothing older is
// read as this request's reply. True when no file is left; false also when
// a folder on the way is not a real one (nothing is removed then).
bool remove_reply_file(const std::filesystem::path& path);
// The same for `name` in the opened folder `folder`.
bool remove_reply_file_at(int folder, const std::string& name);

// A reply folder opened for listing and removing, reached as reply files
// are; invalid when it is missing or not a real folder.
platform::UniqueFd open_reply_folder(const std::filesystem::path& folder);

}  // namespace corvane::net
