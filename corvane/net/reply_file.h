// Reply files: the raw or decoded body of one server reply, in the data
// folder, for the GUI thread to read with the XML reader.
//
// A reply file is replaced whole, never rewritten in place: its bytes go to
// a temporary file beside it (same folder, a name of its own, created
// exclusively with mode 0600), written in pieces of at most
// `kReplyPieceBytes`, and that file is then renamed over the reply file. A
// reader therefore finds the old file, no file or the new one, never part
// of a reply. Every folder below the data folder must be a real one (a
// folder on the way that is a symbolic link is refused), and neither the
// temporary file nor the rename goes through a link.
//
// A temporary file is named after its reply file, the writing process and a
// count (".login.xsf.1234-5.part"). The program ends without waiting for the
// exchanges still running: it first drops the replies being written
// (`abandon_reply_writes`). A process killed mid-write leaves its file; the
// next client, once it knows that no other runs, removes it
// (`remove_abandoned_reply_parts`).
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

// The new content of one reply file, gathered in its temporary file until
// `commit()` puts it in place. Destroyed without a successful commit (a
// failed or superseded exchange), it removes its temporary file and leaves
// the reply file as it was.
class ReplyReplacement {
public:
    explicit ReplyReplacement(const std::filesystem::path& path);
    ~ReplyReplacement();
    ReplyReplacement(const ReplyReplacement&) = delete;
    ReplyReplacement& operator=(const ReplyReplacement&) = delete;

    bool ok() const { return fd_.valid(); }
    // Appends `bytes`; false when the disk refuses.
    bool write(std::string_view bytes);
    // Closes the temporary file and renames it over the reply file; false
    // when either fails (the temporary file is then gone too).
    bool commit();

private:
    friend void abandon_reply_writes();

    void discard();

    platform::UniqueFd folder_;
    std::string name_;
    std::string temp_name_;
    platform::UniqueFd fd_;
    bool failed_ = false;
};

// Replaces `path` whole with exactly `bytes`.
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

// For the program's end: the temporary files of the replies being written
// go, and no replacement starts from now on (its exchange fails as when
// the disk refuses). Any thread.
void abandon_reply_writes();

// Removes from the folder `relative` below the data folder (empty: the
// data folder itself; reached as reply files are, never through a link)
// the temporary reply files that writers which ended mid-write left:
// regular files of that form only, a link of that name is left. Only for a
// moment when no other process can be writing there (the one-client lock
// is held). The number removed.
int remove_abandoned_reply_parts(const std::filesystem::path& relative);

}  // namespace corvane::net
