#include "corvane/shell/startup/abandoned_replies.h"

#include <algorithm>
#include <string>

#include "corvane/account/sppacket.h"
#include "corvane/net/reply_file.h"

namespace corvane::shell {

std::vector<std::filesystem::path> ReplyFolders() {
    // The data folder holds the local device list's file besides the
    // account replies without a folder of their own.
    std::vector<std::filesystem::path> folders{std::filesystem::path()};
    for (const account::RequestRow& row : account::all_request_rows()) {
        std::string name(row.reply_file);
        std::replace(name.begin(), name.end(), '\\', '/');
        const std::filesystem::path folder =
            std::filesystem::path(name).lexically_normal().parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

int RemoveAbandonedReplyParts() {
    int removed = 0;
    for (const std::filesystem::path& folder : ReplyFolders())
        removed += net::remove_abandoned_reply_parts(folder);
    return removed;
}

}  // namespace corvane::shell
