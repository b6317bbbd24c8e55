/*
 * Finds the colour matrix and range that a file's video stream declares, by letting libavformat
 * parse the file through a descriptor. ProbeStreamColours builds an I/O context over Read and
 * Seek, which share one FdReader as their state, then opens the input, analyses its streams and
 * translates the chosen stream's parameters with MatrixOf and RangeOf. A failure on the way leaves
 * both results at kUnknown.
 */
#include "platform/media/player/stream_colours.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace platform::media {

namespace {

// Enough of the file to find the first pictures' parameters.
constexpr int64_t kProbeBytes = 4 * 1024 * 1024;
// Caps the analysis by stream time beside the byte limit: at 1 Mbit/s two seconds are about 250
// kB, while at 40 Mbit/s the 4 MiB are used up after some 0.8 seconds.
constexpr int64_t kProbeMicroseconds = 2 * 1000 * 1000;
constexpr int kIoBufferBytes = 64 * 1024;

// Reads through the descriptor with its own position, so the caller's
// offset and the media framework's own reads are untouched.
struct FdReader {
    // Borrowed from the caller and not closed here.
    int fd = -1;
    int64_t position = 0;
};

int Read(void* opaque, uint8_t* buffer, int size) {
    auto* reader = static_cast<FdReader*>(opaque);
    for (;;) {
        const ssize_t n = ::pread(reader->fd, buffer, static_cast<size_t>(size), reader->position);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        // libavformat expects the end of the file as this code, not as a count of 0. A short read
        // is fine, since the count returned says how much arrived.
        if (n == 0) return AVERROR_EOF;
        reader->position += n;
        return static_cast<int>(n);
    }
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<FdReader*>(opaque);
    off_t size = ::lseek(reader->fd, 0, SEEK_END);
    // libavformat may add the force flag to `whence`; it has to come off before the cases can
    // match. AVSEEK_SIZE asks for the file's size and leaves `position` as it is.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size < 0 ? AVERROR(errno) : size;
        case SEEK_SET:
            reader->position = offset;
            break;
        case SEEK_CUR:
            reader->position += offset;
            break;
        case SEEK_END:
            if (size < 0) return AVERROR(errno);
            reader->position = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    return reader->position;
}

ColourMatrix MatrixOf(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return ColourMatrix::kBt709;
        // These two standards use the same matrix coefficients, so one value serves both.
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return ColourMatrix::kBt601;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return ColourMatrix::kBt2020;
        case AVCOL_SPC_SMPTE240M:
            return ColourMatrix::kSmpte240m;
        case AVCOL_SPC_FCC:
            return ColourMatrix::kFcc;
        default:
            return ColourMatrix::kUnknown;
    }
}

// A declared range wins over the pixel format: YUVJ420P marked MPEG is kLimited, YUVJ420P without
// a mark is kFull, and plain YUV420P without a mark stays kUnknown.
ColourRange RangeOf(const AVCodecParameters& codec) {
    if (codec.color_range == AVCOL_RANGE_JPEG) return ColourRange::kFull;
    if (codec.color_range == AVCOL_RANGE_MPEG) return ColourRange::kLimited;
    // The "J" formats are full range by name.
    const AVPixelFormat format = static_cast<AVPixelFormat>(codec.format);
    if (format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
        format == AV_PIX_FMT_YUVJ444P)
        return ColourRange::kFull;
    return ColourRange::kUnknown;
}

}  // namespace

StreamColours ProbeStreamColours(int fd) {
    StreamColours colours;
    // The I/O context keeps a pointer to this local, so the context must be freed before the
    // function returns.
    FdReader reader{fd, 0};
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer) return colours;
    AVIOContext* io = avio_alloc_context(buffer, kIoBufferBytes, 0, &reader, Read, nullptr, Seek);
    if (!io) {
        av_free(buffer);
        return colours;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format) {
        format->pb = io;
        // Tells libavformat that the I/O context is the caller's: closing the input leaves it
        // alone, and it is freed at the end on every path.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->probesize = kProbeBytes;
        format->max_analyze_duration = kProbeMicroseconds;
        // Owned by `format` from here; freed by it also on failure.
        if (avformat_open_input(&format, nullptr, nullptr, nullptr) == 0) {
            if (avformat_find_stream_info(format, nullptr) >= 0) {
                const int index =
                    av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
                if (index >= 0) {
                    const AVCodecParameters& codec = *format->streams[index]->codecpar;
                    colours.matrix = MatrixOf(codec.color_space);
                    colours.range = RangeOf(codec);
                }
            }
            avformat_close_input(&format);
        }
    }
    // The context's buffer may have been replaced by a larger one.
    av_freep(&io->buffer);
    // Frees the context only, which is why its buffer is released first.
    avio_context_free(&io);
    return colours;
}

}  // namespace platform::media
