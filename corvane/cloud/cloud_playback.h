// Playing a cloud recording: the URL of the listing's entry is fetched with
// the cloud service's own HTTPS (certificate checks, the CA file and
// time-outs of the settings, no redirects), into a file that has no name in
// the download folder (it goes when the player lets it go), and the player
// plays that file. Only what a listing may name is fetched
// (IsListedFileUrl, cloud_files.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class UniqueFd;
}

namespace corvane::cloud {

class CloudService;

// The largest recording fetched, and the time a whole fetch may take.
inline constexpr uint64_t kMaxRecordingBytes = 1024ull * 1024 * 1024;
inline constexpr uint32_t kRecordingFetchTimeoutMs = 10 * 60 * 1000;

struct FetchedRecording {
    std::shared_ptr<platform::UniqueFd> file;  // the whole recording; null on failure
    std::string failure;                       // why not, for the person
};

// Fetches the recording at `url` (IsListedFileUrl) into an unnamed file
// in `folder`. Runs on a worker; `cancel` ends it early.
FetchedRecording FetchCloudRecording(const CloudService& service, std::string_view url,
                                     const std::filesystem::path& folder,
                                     const std::atomic<bool>* cancel);

}  // namespace corvane::cloud
