#include "corvane/controls/picture_cache.h"

#include <sys/stat.h>

#include <QString>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>

namespace corvane::controls {

namespace {

// What tells one version of a file from the next without reading it.
struct FileStamp {
    int64_t mtime_ns = 0;
    int64_t size = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

bool StampOf(const std::filesystem::path& file, FileStamp* stamp) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *stamp = {static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
              static_cast<int64_t>(st.st_size), static_cast<uint64_t>(st.st_ino)};
    return true;
}

struct Entry {
    FileStamp stamp;
    QImage picture;
};

int64_t BytesOf(const QImage& picture) {
    return static_cast<int64_t>(picture.sizeInBytes());
}

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
    int64_t bytes = 0;
    std::atomic<bool> warming{false};

    // The cached picture when it is of the file as it is now.
    bool Find(const std::string& key, const FileStamp& stamp, QImage* picture) {
        std::lock_guard lock(mutex);
        const auto found = entries.find(key);
        if (found == entries.end() || !(found->second.stamp == stamp)) return false;
        *picture = found->second.picture;
        return true;
    }

    void Keep(const std::string& key, const FileStamp& stamp, const QImage& picture) {
        std::lock_guard lock(mutex);
        const auto found = entries.find(key);
        const int64_t replaced = found == entries.end() ? 0 : BytesOf(found->second.picture);
        if (bytes - replaced + BytesOf(picture) > kPictureCacheBytes) return;
        bytes += BytesOf(picture) - replaced;
        entries[key] = Entry{stamp, picture};
    }
};

Cache& cache() {
    static Cache c;
    return c;
}

QImage Decode(const std::filesystem::path& file) {
    return QImage(QString::fromStdString(file.string()));
}

bool IsPictureFile(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".bmp" || ext == ".jpg" || ext == ".jpeg";
}

std::vector<std::filesystem::path> PictureFiles(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& folder : folders) {
        std::error_code ec;
        std::filesystem::recursive_directory_iterator it(folder, ec);
        const std::filesystem::recursive_directory_iterator end;
        for (; !ec && it != end && files.size() < kWarmPictureFiles; it.increment(ec)) {
            if (it->is_regular_file(ec) && IsPictureFile(it->path())) files.push_back(it->path());
        }
    }
    return files;
}

}  // namespace

QImage CachedPicture(const std::filesystem::path& file) {
    if (file.empty()) return {};
    FileStamp stamp;
    if (!StampOf(file, &stamp)) return {};
    Cache& c = cache();
    QImage picture;
    if (c.Find(file.string(), stamp, &picture)) return picture;
    picture = Decode(file);
    if (!picture.isNull()) c.Keep(file.string(), stamp, picture);
    return picture;
}

void WarmPictureCache(std::vector<std::filesystem::path> folders) {
    Cache& c = cache();
    if (c.warming.exchange(true)) return;
    QThreadPool::globalInstance()->start([folders = std::move(folders)] {
        for (const std::filesystem::path& file : PictureFiles(folders))
            CachedPicture(file);
        cache().warming = false;
    });
}

bool PictureWarmUpRunning() {
    return cache().warming.load();
}

PictureCacheCount CountCachedPictures() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    return {c.entries.size(), c.bytes};
}

void ClearPictureCache() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.entries.clear();
    c.bytes = 0;
}

}  // namespace corvane::controls
