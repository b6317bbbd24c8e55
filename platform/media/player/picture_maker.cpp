/*
 * Passes the newest frame to the picture thread and the finished picture to the slot, under two
 * flags that keep one call and one signal pending at a time. Offer stores a frame and posts
 * MakeWaiting, which converts it without holding the lock and then puts the result. Clear may run
 * at any point between, so MakeWaiting compares a count of clears before it puts anything.
 */
#include "platform/media/player/picture_maker.h"

namespace platform::media {

bool PictureSlot::Put(Picture picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    newest_ = std::move(picture);
    const bool tell = !fresh_;
    fresh_ = true;
    return tell;
}

PictureSlot::Picture PictureSlot::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    fresh_ = false;
    return newest_;
}

PictureMaker::PictureMaker(std::shared_ptr<PictureSlot> slot) : slot_(std::move(slot)) {}

void PictureMaker::Offer(const QVideoFrame& frame, const StreamColours& declared, QSize size,
                         uint64_t source) {
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = Frame{frame, declared, size, source};
        schedule = !scheduled_;
        scheduled_ = true;
    }
    if (schedule) QMetaObject::invokeMethod(this, &PictureMaker::MakeWaiting, Qt::QueuedConnection);
}

void PictureMaker::Clear(uint64_t source) {
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++clears_;
        waiting_.reset();
        // Put under mutex_, so a picture that passed the clears_ check cannot land after this
        // empty one.
        tell = slot_->Put({QImage(), source});
    }
    if (tell) emit pictureReady();
}

void PictureMaker::MakeWaiting() {
    Frame next;
    uint64_t clears = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Lowered as the frame is taken: a frame offered during the conversion posts a call of its
        // own.
        scheduled_ = false;
        if (!waiting_) return;
        next = std::move(*waiting_);
        waiting_.reset();
        clears = clears_;
    }
    QImage picture = converter_.Convert(next.frame, next.declared, next.size);
    if (picture.isNull()) return;
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // What was let go meanwhile stays gone.
        if (clears != clears_) return;
        tell = slot_->Put({std::move(picture), next.source});
    }
    if (tell) emit pictureReady();
}

}  // namespace platform::media
