// The client's pictures, decoded once a process and shared.
//
// Many widgets show the same picture, and a window of many picture buttons
// spends most of its making in the PNG decoder: a picture is decoded once
// and every widget holds the same pixels (QImage shares them). A worker can
// decode the pictures of a window before it is made (`WarmPictureCache`).
// A picture whose file changed since is decoded again (a file written in the
// last seconds is told by its bytes, an older one by its times).
#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace corvane::controls {

// The most decoded picture bytes the cache keeps; pictures beyond it are
// decoded for their caller and not kept.
inline constexpr int64_t kPictureCacheBytes = int64_t{64} << 20;
// The most files one warm-up decodes.
inline constexpr size_t kWarmPictureFiles = 2000;

// The picture in `file`, null when it cannot be read. Never waits for a
// worker: a picture a warm-up has not reached yet is decoded here.
QImage CachedPicture(const std::filesystem::path& file);

// Decodes the pictures (.png, .bmp, .jpg) in `folders` and their sub-folders
// into the cache on a worker thread of its own (never on Qt's global pool,
// whose threads the painting thread waits for). A warm-up while one runs
// starts nothing. False when the system refused the thread: nothing is
// decoded ahead, pictures are decoded where they are shown.
bool WarmPictureCache(std::vector<std::filesystem::path> folders);
// Stops a running warm-up at its next file and joins it; the application's
// end does so.
void StopPictureWarmUp();
// True while a warm-up runs (tests wait for its end).
bool PictureWarmUpRunning();

// Pictures in the cache now, and their decoded bytes.
struct PictureCacheCount {
    size_t pictures = 0;
    int64_t bytes = 0;
};
PictureCacheCount CountCachedPictures();
// Forgets every picture (tests).
void ClearPictureCache();

}  // namespace corvane::controls
