// The table of cloud file entries a folder listing fills, and what the
// service's replies say.
//
// A table is filled on a worker and handed to the GUI thread whole: the GUI
// thread draws from the table it holds and swaps in a newer one, so a worker
// never rewrites entries being drawn.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::cloud {

// The most entries a listing keeps; the total still counts every one.
inline constexpr int32_t kMaxCloudFiles = 2000;

struct CloudFileEntry {
    std::string name;        // as the service lists it
    int64_t size = 0;        // bytes
    std::string url;         // the download URL ("sslUrl"), as listed
    bool is_video = false;   // a video listed on the page shown now
    QImage picture;          // the loaded thumbnail
    std::string thumb_path;  // local file of the thumbnail; empty: none allowed
    std::string thumb_url;   // the thumbnail's URL; empty: none that IsListedFileUrl allows
    bool needs_download = true;
    bool picture_loaded = false;
};

using CloudFileTable = std::vector<CloudFileEntry>;

struct CloudListing {
    int32_t total = 0;       // elements of the reply's list
    int32_t kept = 0;        // min(total, kMaxCloudFiles)
    int32_t videos = 0;      // kept entries whose extension is "mp4"
    CloudFileTable entries;  // the kept ones
};

// The one rule for the addresses a listing names, a recording's and a
// thumbnail's alike: an absolute https: URL with a host, fetched with the
// service's own verified TLS. Nothing else a listing names is fetched: no
// file of this computer, no other scheme, and no plain http:, whose
// pictures and recordings anyone on the way could read or replace.
bool IsListedFileUrl(std::string_view url);

// The text after the last '.', empty when there is none.
std::string_view FileExtension(std::string_view name);
// The name up to its last '.' (the whole name when it has none).
std::string_view FileStem(std::string_view name);
// Extension exactly "mp4" (case counts).
bool IsVideoName(std::string_view name);
bool IsPictureName(std::string_view name);
// A video's snapshot: the stem with ".jpg" (only the final extension
// changes).
std::string SnapshotName(std::string_view video_name);

// The decimal value at the start of `text` (0 when there is none).
int64_t DecimalValue(std::string_view text);

// A listing reply: an object whose "childList" is an array of objects with
// "name", "size" and "sslUrl". Nothing when the text is not JSON; a missing
// list is an empty one.
std::optional<CloudListing> ParseListing(std::string_view text);

// A used-space reply: the "space" of the last element of "successList".
// Nothing when the text is not JSON or the list holds no element.
std::optional<int64_t> ParseUsedSpace(std::string_view text);

// A delete reply confirms `path` (folder and name) when the name is a video
// and an element of "successList" names exactly that path or that name.
bool DeleteConfirmed(std::string_view text, std::string_view folder, std::string_view name);

}  // namespace corvane::cloud
