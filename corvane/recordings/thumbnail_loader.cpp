#include "corvane/recordings/thumbnail_loader.h"

#include <QImageReader>
#include <chrono>

#include "corvane/app/thread_start.h"
#include "corvane/controls/picture_file.h"

namespace corvane::recordings {

namespace {

constexpr std::chrono::milliseconds kIdleCheck{1000};
// A larger file is no snapshot.
constexpr uint64_t kMaxPictureFileBytes = uint64_t{256} << 20;

}  // namespace

QImage ReadScaledPicture(const std::filesystem::path& file, QSize size) {
    // A FIFO in the media folder would hold this worker, and the page's
    // close that joins it, for good.
    controls::PictureFile picture(file, kMaxPictureFileBytes);
    QImageReader& reader = picture.reader();
    reader.setAutoTransform(false);
    if (size.isValid()) reader.setScaledSize(size);
    return reader.read();
}

ThumbnailLoader::ThumbnailLoader(QSize size, QObject* parent) : QObject(parent), size_(size) {}

ThumbnailLoader::~ThumbnailLoader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

uint64_t ThumbnailLoader::Start(std::vector<std::filesystem::path> files) {
    std::lock_guard lock(mutex_);
    // Started with the first listing that has files; a refused thread
    // leaves the listing without thumbnails and is asked for again with
    // the next.
    if (!files.empty() && !thread_.joinable()) (void)app::StartThread(thread_, [this] { Run(); });
    ++generation_;
    files_ = std::move(files);
    queued_.assign(files_.size(), 0);
    wanted_.clear();
    next_ = 0;
    wake_.notify_one();
    return generation_;
}

void ThumbnailLoader::Want(int index) {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= files_.size() || queued_[index]) return;
    wanted_.push_front(index);
    wake_.notify_one();
}

void ThumbnailLoader::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        int index = -1;
        while (!wanted_.empty() && index < 0) {
            const int front = wanted_.front();
            wanted_.pop_front();
            if (!queued_[front]) index = front;
        }
        while (index < 0 && next_ < files_.size()) {
            if (!queued_[next_]) index = static_cast<int>(next_);
            ++next_;
        }
        if (index < 0) {
            wake_.wait_for(lock, kIdleCheck);
            continue;
        }
        queued_[index] = 1;
        const uint64_t generation = generation_;
        const std::filesystem::path file = files_[index];
        lock.unlock();
        QImage image;
        if (!file.empty()) image = ReadScaledPicture(file, size_);
        ++decoded_;
        QMetaObject::invokeMethod(
            this, [this, generation, index, image] { emit Ready(generation, index, image); },
            Qt::QueuedConnection);
        lock.lock();
    }
}

}  // namespace corvane::recordings
