// The local side both browsers share: the listing of a media folder, made
// on a worker and swapped into the list's model on the GUI thread, its
// thumbnails, the device filter and delete.
//
// Every listing has a generation; a listing, thumbnail or delete result of
// an older generation is dropped, so a slow walk never overwrites a newer
// one. The worker is joined when this goes.
#pragma once

#include <QImage>
#include <QObject>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/recordings/media_list.h"
#include "corvane/recordings/media_listing.h"
#include "corvane/recordings/serial_worker.h"
#include "corvane/recordings/thumbnail_loader.h"

namespace corvane::recordings {

enum class MediaKind { kRecordings, kSnapshots };

// The folder a listing walks (read at each listing: the settings page may
// change it).
using FolderSource = std::function<std::filesystem::path()>;

class MediaListing : public QObject {
    Q_OBJECT
public:
    MediaListing(MediaKind kind, FolderSource folder, QObject* parent = nullptr);
    ~MediaListing() override;

    MediaListModel* model() { return &model_; }
    ThumbnailLoader* loader() { return &loader_; }

    // The filter's devices and mode (nothing chosen: all devices).
    void SetFilter(DeviceFilter filter) { filter_ = std::move(filter); }
    const DeviceFilter& filter() const { return filter_; }

    // Walks the folder on the worker; `Listed` follows.
    void Load();
    // Empties the list at once; a walk still running is dropped.
    void Clear();
    // Removes the files of `rows` (recordings with their pictures), then
    // lists again; `Deleted` says how many recordings could not be removed.
    void Delete(const std::vector<int>& rows);

    int Count() const { return model_.rowCount(); }
    // The file of a row: the recording, or the snapshot.
    std::filesystem::path FileOf(int row) const;
    const std::vector<RecordingEntry>& recordings() const { return recordings_; }
    const std::vector<SnapshotEntry>& snapshots() const { return snapshots_; }
    // True while a walk or delete is on its way.
    bool Pending() const { return pending_ > 0; }

signals:
    void Listed(int count);
    void Deleted(int failed);

private:
    struct Result;
    // False when the worker could not take it (no thread for it).
    [[nodiscard]] bool Post(std::function<void(Result&)> before);
    void Take(uint64_t generation, std::shared_ptr<Result> result);

    const MediaKind kind_;
    const FolderSource folder_;
    DeviceFilter filter_;
    MediaListModel model_;
    ThumbnailLoader loader_;
    std::vector<RecordingEntry> recordings_;
    std::vector<SnapshotEntry> snapshots_;
    std::filesystem::path listed_folder_;
    uint64_t generation_ = 0;
    uint64_t thumbnail_generation_ = 0;
    int pending_ = 0;
    std::shared_ptr<std::atomic<bool>> cancel_;
    // Last: joined before anything it reports to goes.
    SerialWorker worker_;
};

}  // namespace corvane::recordings
