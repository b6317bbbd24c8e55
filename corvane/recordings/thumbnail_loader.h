// Decodes the browsers' thumbnails on a worker thread, scaled while
// decoding (a JPEG is read at a fraction of its size), and hands each one
// to the GUI thread through `Ready`.
//
// A listing starts a new generation with its files; thumbnails of an older
// generation are never delivered. What the list is about to paint is asked
// for with `Want` and goes before the rest, which is decoded afterwards in
// list order, so each thumbnail is decoded once per listing. The worker
// starts with the first listing that has files.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::recordings {

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailLoader(QSize size, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // A new listing: its files by list index (an empty path has no
    // thumbnail). Returns the generation its thumbnails carry.
    uint64_t Start(std::vector<std::filesystem::path> files);
    // Moves `index` of the current listing to the front of the queue.
    void Want(int index);
    // Thumbnails decoded so far (all generations).
    uint64_t Decoded() const { return decoded_; }

signals:
    // GUI thread. A null image: the file could not be read as a picture.
    void Ready(quint64 generation, int index, const QImage& image);

private:
    void Run();

    const QSize size_;
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t generation_ = 0;
    std::vector<std::filesystem::path> files_;
    std::vector<uint8_t> queued_;  // per index: handed to the worker
    std::deque<int> wanted_;
    size_t next_ = 0;  // the next index of the bulk
    bool stopping_ = false;
    std::atomic<uint64_t> decoded_{0};
    std::thread thread_;
};

// A picture read at `size` (stretched to it), decoding no more than needed;
// null when the file is not a picture.
QImage ReadScaledPicture(const std::filesystem::path& file, QSize size);

}  // namespace corvane::recordings
