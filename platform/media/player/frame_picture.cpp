/*
 * Converts one video frame into an RGB32 picture of the requested size with a single libswscale
 * pass. The frame's pixel format is matched to a libswscale format and plane order, the colour
 * matrix and range are settled, and the scaler writes straight into memory that the returned
 * QImage owns. Formats without a match go through Qt's own conversion instead. The scaler context
 * is the only state kept between calls, so calls on one object must not overlap.
 */
#include "platform/media/player/frame_picture.h"

#include <QVideoFrame>
#include <array>
#include <cstdlib>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

namespace {

// libswscale's vector stages may write a few bytes past a row's last pixel:
// every row and the picture's end get room for that.
constexpr qsizetype kRowAlignBytes = 64;
constexpr qsizetype kTailBytes = 64;
constexpr int kLargestSide = 16384;

struct Layout {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    // The frame's plane of each of libswscale's planes (YV12 has V before U).
    std::array<int, 4> planes{0, 1, 2, 3};
};

// Both sides name packed RGB formats by byte order in memory, so they pair up directly.
// Premultiplied formats share the plain ones' layout, and their colours are not divided back by
// alpha. The default result keeps AV_PIX_FMT_NONE, which sends Convert to Qt's conversion.
Layout LayoutOf(QVideoFrameFormat::PixelFormat format) {
    using F = QVideoFrameFormat;
    switch (format) {
        case F::Format_YUV420P:
            return {AV_PIX_FMT_YUV420P};
        case F::Format_YV12:
            // Entry 1 (U) reads frame plane 2 and entry 2 (V) reads plane 1; without the swap red
            // and blue differences would trade places.
            return {AV_PIX_FMT_YUV420P, {0, 2, 1, 3}};
        case F::Format_YUV422P:
            return {AV_PIX_FMT_YUV422P};
        case F::Format_YUV420P10:
            return {AV_PIX_FMT_YUV420P10LE};
        case F::Format_NV12:
            return {AV_PIX_FMT_NV12};
        case F::Format_NV21:
            return {AV_PIX_FMT_NV21};
        case F::Format_P010:
            return {AV_PIX_FMT_P010LE};
        case F::Format_P016:
            return {AV_PIX_FMT_P016LE};
        case F::Format_UYVY:
            return {AV_PIX_FMT_UYVY422};
        case F::Format_YUYV:
            return {AV_PIX_FMT_YUYV422};
        case F::Format_Y8:
            return {AV_PIX_FMT_GRAY8};
        case F::Format_Y16:
            return {AV_PIX_FMT_GRAY16LE};
        case F::Format_ARGB8888:
        case F::Format_ARGB8888_Premultiplied:
            return {AV_PIX_FMT_ARGB};
        case F::Format_XRGB8888:
            return {AV_PIX_FMT_0RGB};
        case F::Format_BGRA8888:
        case F::Format_BGRA8888_Premultiplied:
            return {AV_PIX_FMT_BGRA};
        case F::Format_BGRX8888:
            return {AV_PIX_FMT_BGR0};
        case F::Format_ABGR8888:
            return {AV_PIX_FMT_ABGR};
        case F::Format_XBGR8888:
            return {AV_PIX_FMT_0BGR};
        case F::Format_RGBA8888:
            return {AV_PIX_FMT_RGBA};
        case F::Format_RGBX8888:
            return {AV_PIX_FMT_RGB0};
        default:
            return {};
    }
}

int SwsMatrix(ColourMatrix matrix) {
    switch (matrix) {
        case ColourMatrix::kBt709:
            return SWS_CS_ITU709;
        case ColourMatrix::kBt2020:
            return SWS_CS_BT2020;
        case ColourMatrix::kSmpte240m:
            return SWS_CS_SMPTE240M;
        case ColourMatrix::kFcc:
            return SWS_CS_FCC;
        default:
            return SWS_CS_ITU601;
    }
}

// The frame's own report, for what the stream does not declare.
StreamColours Resolved(const StreamColours& declared, const QVideoFrameFormat& format) {
    // Matrix and range are settled separately, so a stream that declares only one keeps it and
    // takes the other from the frame.
    StreamColours colours = declared;
    if (colours.matrix == ColourMatrix::kUnknown) {
        switch (format.colorSpace()) {
            case QVideoFrameFormat::ColorSpace_BT709:
                colours.matrix = ColourMatrix::kBt709;
                break;
            case QVideoFrameFormat::ColorSpace_BT2020:
                colours.matrix = ColourMatrix::kBt2020;
                break;
            default:
                colours.matrix = ColourMatrix::kBt601;
        }
    }
    if (colours.range == ColourRange::kUnknown)
        colours.range = format.colorRange() == QVideoFrameFormat::ColorRange_Full
                            ? ColourRange::kFull
                            : ColourRange::kLimited;
    return colours;
}

// An RGB32 picture whose rows and end have room for the scaler's overrun.
QImage PaddedImage(QSize size) {
    // Rounds the row up to a multiple of 64 bytes: a width of 100 needs 400 bytes and gets 448.
    const qsizetype row =
        (qsizetype(size.width()) * 4 + kRowAlignBytes - 1) / kRowAlignBytes * kRowAlignBytes;
    void* data = std::calloc(1, size_t(row * size.height() + kTailBytes));
    if (!data) return {};
    // The QImage wraps the buffer without copying it; the cleanup function frees it when the last
    // image sharing it goes.
    return QImage(
        static_cast<uchar*>(data), size.width(), size.height(), row, QImage::Format_RGB32,
        [](void* p) { std::free(p); }, data);
}

}  // namespace

FramePicture::~FramePicture() {
    sws_freeContext(context_);
}

QImage FramePicture::Convert(const QVideoFrame& frame, const StreamColours& declared, QSize size) {
    if (!frame.isValid() || size.isEmpty() || size.width() > kLargestSide ||
        size.height() > kLargestSide)
        return {};
    // Mapping needs a non-const frame; this copy shares the frame's data rather than duplicating
    // the pixels.
    QVideoFrame mapped = frame;
    const Layout layout = LayoutOf(mapped.pixelFormat());
    if (layout.format == AV_PIX_FMT_NONE) {
        // A layout libswscale is not told about here: the framework's own
        // conversion.
        return mapped.toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const int width = mapped.width();
    const int height = mapped.height();
    // Sizes are checked before mapping, so these returns have nothing to unmap.
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) return {};
    if (!mapped.map(QVideoFrame::ReadOnly)) return {};

    // Reuses the context while the parameters match, otherwise frees it and returns another. The
    // result must replace context_ even when null, since the old pointer may be gone.
    context_ = sws_getCachedContext(context_, width, height, layout.format, size.width(),
                                    size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_ACCURATE_RND,
                                    nullptr, nullptr, nullptr);
    QImage picture;
    if (context_) {
        // Set on every picture: a context the cache made anew has the
        // default colours, and setting them costs next to nothing.
        const StreamColours colours = Resolved(declared, mapped.surfaceFormat());
        // The output is full range; brightness 0 and contrast and saturation of 1 << 16 (1.0 in
        // 16.16 fixed point) leave the picture unadjusted.
        sws_setColorspaceDetails(context_, sws_getCoefficients(SwsMatrix(colours.matrix)),
                                 colours.range == ColourRange::kFull,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        picture = PaddedImage(size);
        if (!picture.isNull()) {
            const uint8_t* in[4] = {};
            int in_strides[4] = {};
            for (int i = 0; i < 4; ++i) {
                const int plane = layout.planes[static_cast<size_t>(i)];
                // Planes the frame lacks stay null with stride 0: NV12 has two, so entries 2 and 3
                // are skipped.
                if (plane < mapped.planeCount()) {
                    in[i] = mapped.bits(plane);
                    in_strides[i] = mapped.bytesPerLine(plane);
                }
            }
            uint8_t* out[4] = {picture.bits(), nullptr, nullptr, nullptr};
            const int out_strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
            // sws_scale returns the number of rows written; anything but the full height drops the
            // partly filled picture.
            if (sws_scale(context_, in, in_strides, 0, height, out, out_strides) != size.height())
                picture = QImage();
        }
    }
    // Reached on success and failure alike once mapping has worked, so a new early return above
    // would leave the frame mapped.
    mapped.unmap();
    return picture;
}

}  // namespace platform::media
