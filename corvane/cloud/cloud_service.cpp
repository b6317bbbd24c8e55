/*
 * Carries out the service calls and file downloads over HTTP and reports each through a
 * CloudOutcome or a type derived from it. Listing, used space and deletion build a URL, pass it to
 * Request and parse the text it returns; an empty token ends them before anything is sent.
 * Downloads bypass Request: DownloadInto streams the body to a descriptor, and DownloadCloudFile
 * wraps it with a temporary file and a rename. The methods are const and change only their own
 * copy of the HTTP options, so several threads can download through one service.
 */
#include "corvane/cloud/cloud_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "corvane/cloud/cloud_query.h"
#include "corvane/config/client_settings.h"
#include "platform/base/debug.h"

namespace corvane::cloud {

namespace {

// Temporary files of downloads: "<name>.part-XXXXXX" beside the target.
constexpr const char* kPartSuffix = ".part-XXXXXX";

// Owns one descriptor. The destructor covers early returns, while an explicit Close lets the
// caller learn whether closing succeeded.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool Close() {
        // The member becomes -1 before the close, so a later Close or the destructor does not
        // close a number the system may have given out again.
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// write may take fewer bytes than offered, so the loop goes on with the rest; a call interrupted
// by a signal is repeated. On false, part of the piece may already be in the file.
bool WriteAll(int fd, std::string_view piece) {
    while (!piece.empty()) {
        const ssize_t n = ::write(fd, piece.data(), piece.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        piece.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The quote matters most: in a JSON reply it closes the string that holds the URL.
bool IsUrlEnd(char c) {
    return c == '"' || c == '\'' || c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '<';
}

}  // namespace

// The order counts: an unsent request still has the defaults kNone and 0 and would otherwise read
// "status 0", as would a transfer that broke before any status came.
std::string CloudOutcome::failure() const {
    if (!sent) return "no access token";
    if (error != net::HttpError::kNone) return net::http_error_text(error);
    if (status != 200) return "status " + std::to_string(status);
    return {};
}

std::string MaskedReply(std::string_view text, std::string_view token) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // An empty token would match at every position without moving `i`, and the loop would
        // never end.
        if (!token.empty() && text.substr(i, token.size()) == token) {
            out += platform::mask_secret(token);
            i += token.size();
            continue;
        }
        if (text.substr(i, 7) == "http://" || text.substr(i, 8) == "https://") {
            size_t end = i;
            while (end < text.size() && !IsUrlEnd(text[end]))
                ++end;
            out += net::loggable_url(text.substr(i, end - i));
            i = end;
            continue;
        }
        out += text[i++];
    }
    return out;
}

CloudService::CloudService(std::string base_url, net::HttpOptions http)
    : base_url_(std::move(base_url)), http_(std::move(http)) {}

// The options keep the pointer, not the flag's value, so the flag must outlive the service and its
// copies.
CloudService CloudService::FromSettings(const std::atomic<bool>* cancel) {
    net::HttpOptions http = net::http_options_from_settings();
    http.cancel = cancel;
    return CloudService(config::settings().cloud_url, std::move(http));
}

std::optional<std::string> CloudService::Request(const std::string& url, std::string_view token,
                                                 CloudOutcome& outcome) const {
    // Set before the exchange, so that a failed connection is reported by its transfer error and
    // not as a missing token.
    outcome.sent = true;
    net::HttpRequest request;
    request.method = net::HttpMethod::kGet;
    request.url = url;
    net::HttpOptions options = http_;
    options.max_body_bytes = kMaxServiceReplyBytes;
    net::HttpReply reply = net::http_exchange(request, options);
    outcome.error = reply.error;
    outcome.status = reply.status;
    if (!outcome.ok()) return std::nullopt;
    std::string text = std::move(reply.body);
    // The parsers and the debug copy both get the trimmed text; a reply of white space alone
    // becomes an empty string, which is still a value and not nullopt.
    while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r')))
        text.pop_back();
    if (platform::debug_enabled()) {
        std::fprintf(stdout, "%s\n", MaskedReply(text, token).c_str());
        std::fflush(stdout);
    }
    return text;
}

// Request fills the CloudOutcome part of the result. A status 200 reply that does not parse leaves
// ok() true and `listing` empty, so callers must test `listing` itself.
ListingOutcome CloudService::ListCloudFiles(std::string_view token, std::string_view folder) const {
    ListingOutcome outcome;
    if (token.empty()) return outcome;
    const std::optional<std::string> text =
        Request(ListFolderUrl(base_url_, token, folder, NspTimestamp()), token, outcome);
    if (!text) return outcome;
    outcome.listing = ParseListing(*text);
    if (outcome.listing) {
        platform::debug_log("cloud: listing total %d, kept %d, videos %d", outcome.listing->total,
                            outcome.listing->kept, outcome.listing->videos);
    }
    return outcome;
}

SpaceOutcome CloudService::GetCloudSpace(std::string_view token) const {
    SpaceOutcome outcome;
    // `sent` stays false here, so transfer_error() is false and a device without a token does not
    // count as an unreachable server.
    if (token.empty()) return outcome;
    const std::optional<std::string> text = Request(UsedSpaceUrl(base_url_, token), token, outcome);
    if (text) outcome.space = ParseUsedSpace(*text);
    return outcome;
}

// False with an outcome that is ok() means the service answered but did not confirm the deletion.
// With an empty token the caller's outcome is left untouched.
bool CloudService::DeleteCloudFile(std::string_view token, std::string_view folder,
                                   std::string_view name, CloudOutcome* outcome) const {
    CloudOutcome local;
    CloudOutcome& out = outcome ? *outcome : local;
    if (token.empty()) return false;
    const std::optional<std::string> text =
        Request(DeleteFileUrl(base_url_, token, folder, name, NspTimestamp()), token, out);
    return text && DeleteConfirmed(*text, folder, name);
}

DownloadOutcome CloudService::DownloadInto(std::string_view url, int fd, uint64_t max_bytes,
                                           uint32_t timeout_ms) const {
    DownloadOutcome outcome;
    // Set even for an address refused below, so that failure() names the bad URL and not a missing
    // token.
    outcome.sent = true;
    // Whatever fetches a listed file comes through here: the rule holds for
    // each of them.
    if (!IsListedFileUrl(url)) {
        outcome.error = net::HttpError::kBadUrl;
        return outcome;
    }
    net::HttpRequest request;
    request.method = net::HttpMethod::kGet;
    request.url = std::string(url);
    // The check above judged this address alone; a redirect could lead to one it never saw.
    request.follow_redirects = false;
    net::HttpOptions options = http_;
    options.max_body_bytes = max_bytes;
    if (timeout_ms != 0) options.timeout_ms = timeout_ms;
    // Pieces are written as they arrive, so a large recording need not fit in memory. The
    // descriptor stays open and remains the caller's.
    const net::HttpReply reply = net::http_exchange(
        request, options, [fd](std::string_view piece) { return WriteAll(fd, piece); });
    outcome.error = reply.error;
    outcome.status = reply.status;
    outcome.written = outcome.ok();
    return outcome;
}

DownloadOutcome CloudService::DownloadCloudFile(std::string_view url,
                                                const std::filesystem::path& path) const {
    std::string part = path.string() + kPartSuffix;
    // mkostemp replaces the X's inside `part`, so from here on it holds the real name that the
    // rename and the removal need. Being in the target's folder keeps the rename within one file
    // system.
    FileDescriptor fd(::mkostemp(part.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        DownloadOutcome outcome;
        outcome.sent = true;
        outcome.error = net::HttpError::kSinkFailed;
        return outcome;
    }
    // Whatever body comes goes to the temporary file; only a whole 200
    // reply becomes the file.
    DownloadOutcome outcome = DownloadInto(url, fd.get(), kMaxDownloadBytes);
    // DownloadInto sets this once the body has arrived; here it must mean that the file stands
    // under its final name.
    outcome.written = false;
    std::error_code ec;
    // Close comes first in the condition so that it runs after a failed download too, and because
    // closing can report a write error that must stop the rename.
    if (fd.Close() && outcome.ok()) {
        std::filesystem::rename(part, path, ec);
        if (!ec) {
            outcome.written = true;
            return outcome;
        }
        outcome.error = net::HttpError::kSinkFailed;
    }
    // Reached by every failure after the temporary file was made; an error of the removal itself
    // is ignored.
    std::filesystem::remove(part, ec);
    return outcome;
}

}  // namespace corvane::cloud
