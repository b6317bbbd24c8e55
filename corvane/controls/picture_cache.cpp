#include "corvane/controls/picture_cache.h"

#include <sys/stat.h>
#include <time.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/base/safe_files.h"
#include "platform/base/thread_start.h"

namespace corvane::controls {

namespace {

// Larger files are not pictures the client shows.
constexpr uint64_t kMaxPictureFileBytes = uint64_t{1} << 30;

// A file whose times are this far behind the clock when it is read is
// settled: a later rewrite gives it a time the cache has not seen. (File
// times follow a coarse clock: a picture rewritten within one tick keeps its
// time and, at the same size, all of its stamp.)
constexpr int64_t kSettledNs = int64_t{2} * 1'000'000'000;

struct FileStamp {
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    int64_t size = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file; false for anything else.
bool StampOf(const std::filesystem::path& file, FileStamp* stamp) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *stamp = {static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
              static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec,
              static_cast<int64_t>(st.st_size), static_cast<uint64_t>(st.st_ino),
              static_cast<uint64_t>(st.st_dev)};
    return true;
}

bool Settled(const FileStamp& stamp) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t now_ns = static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    return now_ns - std::max(stamp.mtime_ns, stamp.ctime_ns) > kSettledNs;
}

// The bytes tell a file that is not settled from its rewrite.
struct Fingerprint {
    qsizetype size = 0;
    size_t hash = 0;
    bool operator==(const Fingerprint&) const = default;
};

struct Entry {
    FileStamp stamp;
    bool settled = false;  // when it was read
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

    // The picture of a settled file, known by its stamp alone.
    bool FindSettled(const std::string& key, const FileStamp& stamp, QImage* picture) {
        std::lock_guard lock(mutex);
        const auto found = entries.find(key);
        if (found == entries.end() || !found->second.settled || !(found->second.stamp == stamp))
            return false;
        *picture = found->second.picture;
        return true;
    }

    // The picture of the file's bytes, which the entry takes the stamp of.
    bool FindBytes(const std::string& key, const FileStamp& stamp, bool settled,
                   const Fingerprint& print, QImage* picture) {
        std::lock_guard lock(mutex);
        const auto found = entries.find(key);
        if (found == entries.end() || !(found->second.print == print)) return false;
        found->second.stamp = stamp;
        found->second.settled = settled;
        *picture = found->second.picture;
        return true;
    }

    void Keep(const std::string& key, Entry entry) {
        std::lock_guard lock(mutex);
        const auto found = entries.find(key);
        const int64_t replaced = found == entries.end() ? 0 : BytesOf(found->second.picture);
        const int64_t added = BytesOf(entry.picture);
        if (bytes - replaced + added > kPictureCacheBytes) return;
        bytes += added - replaced;
        entries[key] = std::move(entry);
    }
};

// Never destroyed: a warm-up may still run while the process ends.
Cache& cache() {
    static Cache* const c = new Cache;
    return *c;
}

// The warm-up's thread and its owner, which stops and joins it at the
// latest when the process ends.
struct WarmUp {
    std::mutex mutex;  // starts and stops
    std::thread thread;
    std::atomic<bool> stop{false};
    ~WarmUp() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

WarmUp& warm_up() {
    static WarmUp w;
    return w;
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
    FileStamp stamp;
    if (file.empty() || !StampOf(file, &stamp)) return {};
    Cache& c = cache();
    const std::string key = file.string();
    QImage picture;
    if (c.FindSettled(key, stamp, &picture)) return picture;
    const bool settled = Settled(stamp);
    // The file may have been replaced since its stamp was taken: the read
    // refuses anything but a regular file again.
    const auto read = platform::files::read_regular_file(file, kMaxPictureFileBytes);
    if (!read) return {};
    const QByteArray bytes =
        QByteArray::fromRawData(read->data(), static_cast<qsizetype>(read->size()));
    // Beyond what the cache may hold the picture is decoded and not kept.
    if (stamp.size > kPictureCacheBytes) return QImage::fromData(bytes);
    const Fingerprint print{bytes.size(), qHash(bytes)};
    if (c.FindBytes(key, stamp, settled, print, &picture)) return picture;
    picture = QImage::fromData(bytes);
    if (!picture.isNull()) c.Keep(key, Entry{stamp, settled, print, picture});
    return picture;
}

bool WarmPictureCache(std::vector<std::filesystem::path> folders) {
    WarmUp& w = warm_up();
    std::lock_guard lock(w.mutex);
    Cache& c = cache();
    if (c.warming.exchange(true)) return true;
    if (w.thread.joinable()) w.thread.join();  // the last one has ended
    w.stop = false;
    if (!platform::TryStartThread(w.thread, [folders = std::move(folders)] {
            for (const std::filesystem::path& file : PictureFiles(folders)) {
                if (warm_up().stop) break;
                CachedPicture(file);
            }
            cache().warming = false;
        })) {
        c.warming = false;
        return false;
    }
    // The application's end stops it (the list of routines is emptied as
    // they run, so each start adds it again).
    if (QCoreApplication::instance() != nullptr) qAddPostRoutine(StopPictureWarmUp);
    return true;
}

void StopPictureWarmUp() {
    WarmUp& w = warm_up();
    std::lock_guard lock(w.mutex);
    w.stop = true;
    if (w.thread.joinable()) w.thread.join();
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
