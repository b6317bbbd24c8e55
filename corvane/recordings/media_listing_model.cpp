/*
 * Runs listings and deletes on a worker and brings their results to the GUI thread. Post starts a
 * job with its own copies of the filter and folder source, cancels the walk before it, and raises
 * the generation; the job fills a Result and queues Take. Take keeps the listing only if no newer
 * Post or Clear came in between, then gives the thumbnail loader and the model tables in the same
 * row order. Thumbnails carry a separate generation, which the loader hands out at each start.
 */
#include "corvane/recordings/media_listing_model.h"

#include "corvane/lang/size_text.h"

namespace corvane::recordings {

namespace fs = std::filesystem;

struct MediaListing::Result {
    fs::path folder;
    std::vector<RecordingEntry> recordings;
    std::vector<SnapshotEntry> snapshots;
    int failed_deletes = -1;  // -1: no delete was asked
};

namespace {

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

MediaListing::MediaListing(MediaKind kind, FolderSource folder, QObject* parent)
    : QObject(parent),
      kind_(kind),
      folder_(std::move(folder)),
      loader_(QSize(kThumbWidth, kThumbHeight)) {
    model_.SetThumbnailWanted([this](int row) { loader_.Want(row); });
    connect(&loader_, &ThumbnailLoader::Ready, this,
            [this](quint64 generation, int index, const QImage& image) {
                // A thumbnail of an earlier start would carry an index into another table and land
                // on the wrong row.
                if (generation == thumbnail_generation_) model_.SetThumbnail(index, image);
            });
}

MediaListing::~MediaListing() {
    // Set before the worker is stopped, so a running walk ends at its next entry instead of going
    // through the whole folder.
    if (cancel_) cancel_->store(true);
    worker_.Stop();
}

void MediaListing::Load() {
    // Refused: nothing more is listed.
    if (!Post({})) emit Listed(model_.rowCount());
}

void MediaListing::Clear() {
    ++generation_;
    if (cancel_) cancel_->store(true);
    recordings_.clear();
    snapshots_.clear();
    model_.Clear();
    // An empty start gives a new generation, so thumbnails still on their way no longer match.
    thumbnail_generation_ = loader_.Start({});
}

fs::path MediaListing::FileOf(int row) const {
    if (row < 0) return {};
    if (kind_ == MediaKind::kRecordings)
        return static_cast<size_t>(row) < recordings_.size() ? recordings_[row].recording
                                                             : fs::path();
    return static_cast<size_t>(row) < snapshots_.size() ? snapshots_[row].path : fs::path();
}

void MediaListing::Delete(const std::vector<int>& rows) {
    // The exact files of the chosen rows, taken now: the worker never reads
    // the GUI's tables.
    std::vector<std::pair<fs::path, fs::path>> files;  // file, its picture
    for (int row : rows) {
        if (kind_ == MediaKind::kRecordings && row >= 0 &&
            static_cast<size_t>(row) < recordings_.size()) {
            files.emplace_back(recordings_[row].recording, PictureOf(recordings_[row].recording));
        } else if (kind_ == MediaKind::kSnapshots && row >= 0 &&
                   static_cast<size_t>(row) < snapshots_.size()) {
            files.emplace_back(snapshots_[row].path, fs::path());
        }
    }
    // The folder these rows were listed from, not the current setting: after a change of folder,
    // RemoveInside would refuse the files still on show.
    const fs::path folder = listed_folder_;
    // Counted before the vector is moved into the job; if the job is refused, all of these are
    // reported as failed.
    const auto count = static_cast<int>(files.size());
    const bool posted = Post([files = std::move(files), folder](Result& result) {
        result.failed_deletes = 0;
        for (const auto& [file, picture] : files) {
            // A path listed twice (two devices in its name) is gone already.
            std::error_code ec;
            // Without this test, choosing both rows of such a file would remove it for the first
            // and count a failure for the second.
            if (!fs::exists(fs::symlink_status(file, ec))) continue;
            if (!RemoveInside(folder, file)) {
                ++result.failed_deletes;
                continue;
            }
            // The result is ignored: a recording may have no picture, and only the main file
            // counts as a failure.
            if (!picture.empty()) RemoveInside(folder, picture);
        }
    });
    // Refused: nothing was deleted.
    if (!posted) emit Deleted(count);
}

bool MediaListing::Post(std::function<void(Result&)> before) {
    const uint64_t generation = ++generation_;
    if (cancel_) cancel_->store(true);
    // Each job gets its own flag; resetting a shared one could revive the walk just cancelled.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    ++pending_;
    const bool posted = worker_.Post([this, generation, before = std::move(before), kind = kind_,
                                      folder_of = folder_, filter = filter_, cancel = cancel_] {
        auto result = std::make_shared<Result>();
        // The settings file is read here, off the GUI thread.
        const fs::path folder = folder_of();
        result->folder = folder;
        // Runs even if the job was cancelled while it waited: a newer listing replaces the walk,
        // not a delete already asked for.
        if (before) before(*result);
        if (!cancel->load()) {
            if (kind == MediaKind::kRecordings) {
                result->recordings = ListRecordings(folder, filter, cancel.get());
            } else {
                result->snapshots = ListSnapshots(folder, filter, cancel.get());
            }
        }
        QMetaObject::invokeMethod(
            this, [this, generation, result] { Take(generation, result); }, Qt::QueuedConnection);
    });
    // No Take will come for a refused job, so its count is taken back here.
    if (!posted) --pending_;
    return posted;
}

void MediaListing::Take(uint64_t generation, std::shared_ptr<Result> result) {
    --pending_;
    // Comes before the generation test, so the outcome of a delete is told even when its listing
    // is out of date.
    if (result->failed_deletes >= 0) emit Deleted(result->failed_deletes);
    if (generation != generation_) return;
    listed_folder_ = result->folder;
    std::vector<MediaRow> rows;
    std::vector<fs::path> pictures;
    if (kind_ == MediaKind::kRecordings) {
        recordings_ = std::move(result->recordings);
        rows.reserve(recordings_.size());
        pictures.reserve(recordings_.size());
        for (const RecordingEntry& e : recordings_) {
            rows.push_back({Utf8(e.recording.string()), Utf8(e.recording.filename().string()),
                            Utf8(e.device), lang::SizeText(static_cast<int64_t>(e.size))});
            // Added even when empty, so that the loader's index stays equal to the row.
            pictures.push_back(e.picture);
        }
    } else {
        snapshots_ = std::move(result->snapshots);
        rows.reserve(snapshots_.size());
        pictures.reserve(snapshots_.size());
        for (const SnapshotEntry& e : snapshots_) {
            rows.push_back({Utf8(e.path.string()), Utf8(e.path.filename().string()), Utf8(e.device),
                            lang::SizeText(static_cast<int64_t>(e.size))});
            pictures.push_back(e.path);
        }
    }
    // Started before the model is replaced, so that rows painted from the new table ask a loader
    // that already has their pictures.
    thumbnail_generation_ = loader_.Start(std::move(pictures));
    model_.Replace(std::move(rows));
    emit Listed(model_.rowCount());
}

}  // namespace corvane::recordings
