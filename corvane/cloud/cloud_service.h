// The cloud file service client: list a folder, read the used space, delete
// a file, download a file. Each call is one HTTPS GET, synchronous on the
// calling thread, which is always a worker (never the GUI thread).
//
// Every request verifies the service's certificate, follows no redirect,
// keeps no cookies and has the connect and whole-exchange time-outs of the
// settings (net/http_client.h); it may be cancelled by the owner of the
// worker. A reply counts only with status 200. URLs carry the access token
// and are never logged; the reply copy for developers (CORVANE_DEBUG) has
// the token and the download URLs' queries masked.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/cloud/cloud_files.h"
#include "corvane/net/http_client.h"

namespace corvane::cloud {

// The longest service reply read (a listing of a very large folder).
inline constexpr uint64_t kMaxServiceReplyBytes = 32ull * 1024 * 1024;
// The largest file a download takes (thumbnails).
inline constexpr uint64_t kMaxDownloadBytes = 64ull * 1024 * 1024;

// What became of one request.
struct CloudOutcome {
    net::HttpError error = net::HttpError::kNone;  // a transfer error
    long status = 0;
    bool sent = false;  // false: nothing was sent (an empty token)
    // The request went through with status 200.
    bool ok() const { return sent && error == net::HttpError::kNone && status == 200; }
    // A person-readable reason when it did not ("TLS failure ...",
    // "status 404"); empty when it did.
    std::string failure() const;
};

struct ListingOutcome : CloudOutcome {
    // The listing, when the reply was status 200 and JSON.
    std::optional<CloudListing> listing;
};

struct SpaceOutcome : CloudOutcome {
    std::optional<int64_t> space;
    // A transfer error: the caller stops its used-space pass.
    bool transfer_error() const { return sent && error != net::HttpError::kNone; }
};

struct DownloadOutcome : CloudOutcome {
    bool written = false;  // the file is in place, whole
};

class CloudService {
public:
    // `base_url`: "https://host/rest.php?"; `http`: time-outs, CA file,
    // cancel flag.
    CloudService(std::string base_url, net::HttpOptions http);
    // The settings' service URL and HTTP options; `cancel` may be null.
    static CloudService FromSettings(const std::atomic<bool>* cancel = nullptr);

    ListingOutcome ListCloudFiles(std::string_view token, std::string_view folder) const;
    SpaceOutcome GetCloudSpace(std::string_view token) const;
    // True when the reply confirms that the video `folder` + `name` is gone.
    bool DeleteCloudFile(std::string_view token, std::string_view folder, std::string_view name,
                         CloudOutcome* outcome = nullptr) const;
    // Downloads fetch only what a listing may name (IsListedFileUrl); any
    // other address fails with kBadUrl and sends nothing.
    // Fetches `url` into `path`: the body goes to a temporary file beside
    // it, which replaces `path` only when the whole body came with status
    // 200. Anything else leaves `path` as it was and no temporary file.
    DownloadOutcome DownloadCloudFile(std::string_view url,
                                      const std::filesystem::path& path) const;
    // Fetches `url` into the open file `fd` (at its offset), at most
    // `max_bytes` of body, within `timeout_ms` (0: the settings' time-out).
    // `written` when the whole body came with status 200; otherwise the
    // file may hold part of a body.
    DownloadOutcome DownloadInto(std::string_view url, int fd, uint64_t max_bytes,
                                 uint32_t timeout_ms = 0) const;

    const std::string& base_url() const { return base_url_; }

private:
    // One service request; the reply text (trailing white space removed)
    // when it came with status 200.
    std::optional<std::string> Request(const std::string& url, std::string_view token,
                                       CloudOutcome& outcome) const;

    std::string base_url_;
    net::HttpOptions http_;
};

// `text` with every occurrence of `token` masked and every URL cut to its
// loggable form (no query), for the developers' copy of a reply.
std::string MaskedReply(std::string_view text, std::string_view token);

}  // namespace corvane::cloud
