// The players' shown pictures, made on the process's picture thread.
//
// The media framework hands each decoded frame to the video sink's thread
// (the media thread) and waits a bounded time for it to be taken there (Qt
// 6.4: 300 ms); a frame not taken in time fails the whole playback. Making
// the picture (libswscale, to the size it is shown at) takes a good part of
// that on a busy machine, so the sink only hands the frame on: the newest
// frame is made here, and frames that come while one is being made are
// skipped. Pictures go to the GUI thread through a slot that keeps only the
// newest, so a busy GUI thread skips pictures instead of piling them up.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QVideoFrame>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/media/player/frame_picture.h"
#include "platform/media/player/stream_colours.h"

namespace platform::media {

// The newest picture, handed to the GUI thread, with the request (source)
// it belongs to.
class PictureSlot {
public:
    struct Picture {
        QImage image;
        uint64_t source = 0;
    };
    // True when the slot held no picture the GUI thread had not taken yet,
    // so it needs telling.
    bool Put(Picture picture);
    Picture Take();

private:
    std::mutex mutex_;
    Picture newest_;
    bool fresh_ = false;
};

class PictureMaker : public QObject {
    Q_OBJECT
public:
    explicit PictureMaker(std::shared_ptr<PictureSlot> slot);

    // Any thread: `frame` of request `source`, to be shown at `size` in the
    // colours its stream declares. A frame still waiting is replaced.
    void Offer(const QVideoFrame& frame, const StreamColours& declared, QSize size,
               uint64_t source);
    // Any thread: forgets the frame waiting and the picture being made, and
    // puts an empty picture of `source` in the slot.
    void Clear(uint64_t source);

signals:
    // A picture waits in the slot.
    void pictureReady();

private:
    struct Frame {
        QVideoFrame frame;
        StreamColours declared;
        QSize size;
        uint64_t source = 0;
    };
    void MakeWaiting();  // picture thread

    const std::shared_ptr<PictureSlot> slot_;
    std::mutex mutex_;
    std::optional<Frame> waiting_;
    bool scheduled_ = false;
    uint64_t clears_ = 0;     // a picture made across a clear is dropped
    FramePicture converter_;  // picture thread only
};

}  // namespace platform::media
