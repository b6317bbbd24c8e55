/*
 * Ties each kind and page number to a reply file, and reads back from such a file whether it is
 * usable and how many messages the server counts. Removal goes the other way, from file names in
 * the folder to page numbers. The prefixes and suffix in PageNumberOf() must therefore match the
 * names PushPagePath() gets from the account code, or old pages would stay behind.
 */
#include "corvane/messages/push_pages.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <vector>

#include "corvane/account/reply_answer.h"
#include "corvane/net/reply_file.h"
#include "corvane/xml/xml_reader.h"

namespace corvane::messages {

namespace {

// The page number of a page file name of `kind`, else 0.
int32_t PageNumberOf(PushKind kind, const std::string& name) {
    const std::string prefix = kind == PushKind::kAlarm ? "pAlarmInfo" : "pSysInfo";
    const std::string suffix = ".xsf";
    // At least one character must stand between prefix and suffix: "pAlarmInfo.xsf" gives 0.
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size() - suffix.size();
    int32_t page = 0;
    const auto [end, ec] = std::from_chars(first, last, page);
    // The whole middle part must be a positive number that fits: "pAlarmInfo12.xsf" gives 12,
    // while "pAlarmInfo1x.xsf" gives 0.
    return ec == std::errc() && end == last && page > 0 ? page : 0;
}

}  // namespace

account::AccountRequest PushRequest(PushKind kind) {
    return kind == PushKind::kAlarm ? account::AccountRequest::kClientGetPushAlarmInfo
                                    : account::AccountRequest::kClientGetPushSysInfo;
}

std::filesystem::path PushPagePath(PushKind kind, int32_t page) {
    return net::reply_path(account::reply_file_name(PushRequest(kind), page));
}

int32_t PushPageCount(int64_t total) {
    if (total <= 0) return 0;
    // 45 messages give 2 full pages and one for the remaining 5; 40 give exactly 2. Adding the
    // remainder's page after the division cannot overflow, as rounding the total up first could.
    const int64_t pages = total / kPushPageSize + (total % kPushPageSize != 0 ? 1 : 0);
    return pages > INT32_MAX ? INT32_MAX : static_cast<int32_t>(pages);
}

std::optional<int64_t> ReadPushTotal(const std::filesystem::path& page_file) {
    xml::CXmlReader reader;
    if (!account::LoadReplyAnswer(reader, page_file, account::ReplyUse::kList)) {
        return std::nullopt;
    }
    if (!reader.FindElement() || !reader.IntoElement() || !reader.FindElement("TotalNum")) {
        return std::nullopt;
    }
    const std::string text = reader.GetElementText();
    int64_t total = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), total);
    // from_chars skips no blanks, and the end check refuses trailing ones, so "45 " is no total.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || total < 0) {
        return std::nullopt;
    }
    return total;
}

bool IsPushPage(const std::filesystem::path& page_file) {
    xml::CXmlReader reader;
    return account::LoadReplyAnswer(reader, page_file, account::ReplyUse::kList) &&
           reader.FindElement();
}

void RemovePushPagesAbove(PushKind kind, int32_t keep) {
    const std::filesystem::path first = PushPagePath(kind, 1);
    if (first.empty()) return;
    // Listed and removed within the folder as opened: a link put in its
    // place, or in place of a folder above it, is never followed.
    const platform::UniqueFd folder = net::open_reply_folder(first.parent_path());
    if (!folder.valid()) return;
    // closedir() closes the descriptor given to fdopendir(), and the removals below still need the
    // folder's own.
    const int listing = ::dup(folder.get());
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    // Names are copied out first, so that no entry is removed while readdir() is still walking the
    // folder.
    std::vector<std::string> doomed;
    while (const dirent* entry = ::readdir(dir)) {
        // Other files count as 0 and stay as long as `keep` is not negative.
        if (PageNumberOf(kind, entry->d_name) > keep) doomed.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : doomed)
        net::remove_reply_file_at(folder.get(), name);
}

void ClearPushPageFolders() {
    // Page numbers start at 1, so keeping up to 0 removes each page file of the kind.
    RemovePushPagesAbove(PushKind::kAlarm, 0);
    RemovePushPagesAbove(PushKind::kSystem, 0);
}

}  // namespace corvane::messages
