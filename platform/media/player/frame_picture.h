// A decoded picture of the media framework (QVideoFrame) turned into an
// RGB picture of the size it is shown at, in one libswscale pass on the
// media thread: the GUI thread only copies it to the screen. The colours
// follow the stream's declared matrix and range (stream_colours.h); where
// it declares none, the frame's own report, and then BT.601 limited range,
// as ffmpeg decodes such streams.
#pragma once

#include <QImage>
#include <QSize>

#include "platform/media/player/stream_colours.h"

class QVideoFrame;
struct SwsContext;

namespace platform::media {

class FramePicture {
public:
    FramePicture() = default;
    ~FramePicture();
    FramePicture(const FramePicture&) = delete;
    FramePicture& operator=(const FramePicture&) = delete;

    // `frame` at `size` (an RGB32 picture), or a null picture when the
    // frame holds none or `size` is empty.
    QImage Convert(const QVideoFrame& frame, const StreamColours& declared, QSize size);

private:
    SwsContext* context_ = nullptr;  // kept while the sizes and layout stay
};

}  // namespace platform::media
