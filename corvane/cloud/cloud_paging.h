// Pages of the cloud recordings browser: each page holds 20 videos and the
// pictures listed among them; a video's thumbnail is the picture of the
// same stem, fetched into the download folder.
//
// Planning and fetching run on the browser's worker, on a table of its own
// that the GUI thread then swaps in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/cloud/cloud_files.h"

namespace corvane::cloud {

class CloudService;

inline constexpr int32_t kVideosPerPage = 20;
// Thumbnail downloads of one page that run at once.
inline constexpr int kThumbnailDownloadsAtOnce = 10;
// The extent a thumbnail is drawn at (and kept at).
inline constexpr int kThumbnailWidth = 258;
inline constexpr int kThumbnailHeight = 107;

struct PageBounds {
    int32_t first = 0;
    int32_t end = 0;  // exclusive
    bool operator==(const PageBounds&) const = default;
};

// The end of the page that starts at `first`: the index of the 21st video
// from there, else the end of the table.
int32_t PageEnd(const CloudFileTable& table, int32_t first);
// The first page: empty without videos.
PageBounds FirstPage(const CloudFileTable& table, int32_t videos);

struct ThumbnailFetch {
    std::string url;
    std::filesystem::path path;
};

struct PagePlan {
    std::vector<int32_t> videos;  // entry indexes, in list order
    std::vector<ThumbnailFetch> fetches;
};

// Marks the page's entries (videos, their thumbnail files, what must be
// fetched) and returns the page's videos and the pictures to fetch. A name
// that fails the device-name check is listed but gets no local file.
PagePlan PlanPage(CloudFileTable& table, PageBounds page,
                  const std::filesystem::path& download_dir);

// Fetches the plan's pictures (several at once) and loads the thumbnails of
// the page's videos, scaled to the drawn extent.
void FetchAndLoadPage(CloudFileTable& table, const PagePlan& plan, const CloudService& service);

// "The download folder": <data folder>/download.
std::filesystem::path DownloadFolder();

}  // namespace corvane::cloud
