// The temporary reply files a client left when it ended mid-write (killed,
// or the machine stopped): removed at start, once the one-client lock tells
// that no other client writes there.
#pragma once

#include <filesystem>
#include <vector>

namespace corvane::shell {

// The folders below the data folder that reply files are written in (the
// data folder itself as an empty path), from the table of requests.
std::vector<std::filesystem::path> ReplyFolders();

// Removes those folders' temporary reply files; only while this process
// holds the one-client lock. The number removed.
int RemoveAbandonedReplyParts();

}  // namespace corvane::shell
