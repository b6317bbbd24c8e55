#include "corvane/cloud/cloud_playback.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "corvane/cloud/cloud_service.h"
#include "platform/base/unique_fd.h"

namespace corvane::cloud {

namespace {

// An unnamed file in `folder`: nothing else can open it, and it is freed
// when the last descriptor closes. Where the file system cannot make one,
// a named file that is unlinked at once.
int UnnamedFile(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = (folder / ".recording-XXXXXX").string();
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

}  // namespace

FetchedRecording FetchCloudRecording(const CloudService& service, std::string_view url,
                                     const std::filesystem::path& folder,
                                     const std::atomic<bool>* cancel) {
    FetchedRecording fetched;
    if (!IsListedFileUrl(url)) {
        fetched.failure = "not an https address";
        return fetched;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    auto file = std::make_shared<platform::UniqueFd>(UnnamedFile(folder));
    if (!file->valid()) {
        fetched.failure = std::strerror(errno);
        return fetched;
    }
    const DownloadOutcome outcome =
        service.DownloadInto(url, file->get(), kMaxRecordingBytes, kRecordingFetchTimeoutMs);
    if (cancel && cancel->load()) {
        fetched.failure = "cancelled";
    } else if (!outcome.written) {
        fetched.failure = outcome.failure();
    } else {
        fetched.file = std::move(file);
    }
    return fetched;
}

}  // namespace corvane::cloud
