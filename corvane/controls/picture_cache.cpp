#include "corvane/controls/picture_cache.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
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

// What tells one version of a file from the next: its bytes. File times
// are too coarse for that (a picture rewritten within a clock tick keeps
// its time and, at the same size, its stamp), and reading a picture's
// bytes costs a small part of decoding them.
struct Fingerprint {
    qsizetype size = 0;
    size_t hash = 0;
    bool operator==(const Fingerprint&) const = default;
};

struct Entry {
    Fingerprint print;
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
    bool Find(const std::string& key, const Fingerprint& print, QImage* picture) {
        std::lock_guard lock(mutex);
        const auto found = entries.find(key);
        if (found == entries.end() || !(found->second.print == print)) return false;
        *picture = found->second.picture;
        return true;
    }

    void Keep(const std::string& key, const Fingerprint& print, const QImage& picture) {
        std::lock_guard lock(mutex);
        const auto found = entries.find(key);
        const int64_t replaced = found == entries.end() ? 0 : BytesOf(found->second.picture);
        if (bytes - replaced + BytesOf(picture) > kPictureCacheBytes) return;
        bytes += BytesOf(picture) - replaced;
        entries[key] = Entry{print, picture};
    }
};

// Never destroyed: a warm-up may still run while the process ends.
Cache& cache() {
    static Cache* const c = new Cache;
    return *c;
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
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return {};
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Beyond what the cache may hold the picture is decoded as it is read.
    if (f.size() > kPictureCacheBytes) return QImage(f.fileName());
    const QByteArray bytes = f.readAll();
    const Fingerprint print{bytes.size(), qHash(bytes)};
    Cache& c = cache();
    QImage picture;
    if (c.Find(file.string(), print, &picture)) return picture;
    picture = QImage::fromData(bytes);
    if (!picture.isNull()) c.Keep(file.string(), print, picture);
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
