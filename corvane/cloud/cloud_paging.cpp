#include "corvane/cloud/cloud_paging.h"

#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <thread>

#include "corvane/account/device_names.h"
#include "corvane/app/thread_start.h"
#include "corvane/cloud/cloud_service.h"
#include "corvane/controls/picture_file.h"
#include "platform/base/paths.h"

namespace corvane::cloud {

namespace {

// A larger file is no thumbnail.
constexpr uint64_t kMaxThumbnailFileBytes = 16 << 20;

bool FileExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

QImage LoadThumbnail(const std::string& path) {
    // The download folder's files are named by the server.
    controls::PictureFile file(path, kMaxThumbnailFileBytes);
    QImageReader& reader = file.reader();
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() &&
        (size.width() > kThumbnailWidth * 2 || size.height() > kThumbnailHeight * 2))
        reader.setScaledSize(
            size.scaled(kThumbnailWidth * 2, kThumbnailHeight * 2, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return image;
    return image.scaled(kThumbnailWidth, kThumbnailHeight, Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

// Sets the local file of an entry's thumbnail (its stem with ".jpg" in the
// download folder; none for a name that fails the check) and whether it
// must be fetched; true when it must.
bool PlaceThumbnail(CloudFileEntry& entry, const std::filesystem::path& download_dir) {
    entry.thumb_url.clear();
    const std::string local = SnapshotName(entry.name);
    if (!account::IsSafeDeviceName(local)) {
        entry.thumb_path.clear();
        return false;
    }
    entry.thumb_path = (download_dir / local).string();
    entry.needs_download = !FileExists(entry.thumb_path);
    return entry.needs_download;
}

}  // namespace

int32_t PageEnd(const CloudFileTable& table, int32_t first) {
    const auto kept = static_cast<int32_t>(table.size());
    int32_t videos = 0;
    for (int32_t i = std::max(first, 0); i < kept; ++i) {
        if (IsVideoName(table[static_cast<size_t>(i)].name) && ++videos > kVideosPerPage) return i;
    }
    return kept;
}

PageBounds FirstPage(const CloudFileTable& table, int32_t videos) {
    if (videos <= 0) return {};
    return {0, PageEnd(table, 0)};
}

PagePlan PlanPage(CloudFileTable& table, PageBounds page,
                  const std::filesystem::path& download_dir) {
    PagePlan plan;
    const auto kept = static_cast<int32_t>(table.size());
    page.first = std::clamp(page.first, 0, kept);
    page.end = std::clamp(page.end, page.first, kept);
    for (CloudFileEntry& entry : table)
        entry.is_video = false;
    // The pictures are marked first, so that a video finds its picture
    // wherever it stands on the page.
    for (int32_t i = page.first; i < page.end; ++i) {
        CloudFileEntry& entry = table[static_cast<size_t>(i)];
        if (!IsPictureName(entry.name)) continue;
        // A picture comes only from where a listing may point (the rule
        // playback follows too).
        if (PlaceThumbnail(entry, download_dir) && IsListedFileUrl(entry.url)) {
            entry.thumb_url = entry.url;
            plan.fetches.push_back({entry.url, entry.thumb_path});
        }
    }
    for (int32_t i = page.first; i < page.end; ++i) {
        CloudFileEntry& entry = table[static_cast<size_t>(i)];
        if (!IsVideoName(entry.name)) continue;
        entry.is_video = true;
        plan.videos.push_back(i);
        if (!PlaceThumbnail(entry, download_dir)) continue;
        const std::string local = SnapshotName(entry.name);
        for (int32_t j = page.first; j < page.end; ++j) {
            const CloudFileEntry& picture = table[static_cast<size_t>(j)];
            if (IsPictureName(picture.name) && picture.name == local) {
                if (IsListedFileUrl(picture.url)) entry.thumb_url = picture.url;
                break;
            }
        }
    }
    return plan;
}

void FetchAndLoadPage(CloudFileTable& table, const PagePlan& plan, const CloudService& service) {
    if (!plan.fetches.empty()) {
        std::atomic<size_t> next{0};
        auto fetch = [&] {
            for (size_t i = next++; i < plan.fetches.size(); i = next++)
                service.DownloadCloudFile(plan.fetches[i].url, plan.fetches[i].path);
        };
        const size_t helpers = std::min<size_t>(plan.fetches.size(), kThumbnailDownloadsAtOnce) - 1;
        std::vector<std::thread> threads(helpers);
        // A helper the system refuses leaves its share to the others.
        for (std::thread& t : threads)
            if (!app::StartThread(t, fetch)) break;
        fetch();
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
    }
    for (const int32_t index : plan.videos) {
        CloudFileEntry& entry = table[static_cast<size_t>(index)];
        entry.picture_loaded = false;
        entry.picture = QImage();
        if (entry.thumb_path.empty()) continue;
        entry.picture = LoadThumbnail(entry.thumb_path);
        entry.picture_loaded = !entry.picture.isNull();
        if (entry.picture_loaded) entry.needs_download = false;
    }
}

std::filesystem::path DownloadFolder() {
    return platform::paths::from_windows(".\\download");
}

}  // namespace corvane::cloud
