// The H.264 decoder library over libavcodec.
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

#include "platform/base/debug.h"
#include "platform/media/h264dec/h264dec.h"

namespace {

// Up to 36 decoders run side by side, each on its owner's decode thread: one
// thread per decoder keeps the process at one decoding thread per stream,
// and no frame threading means no added output delay.
constexpr int kDecoderThreads = 1;

// libavcodec checks its pixel limit against the width rounded up to its
// line alignment (64 bytes where the CPU has 512-bit vectors): a limit of
// width x height would refuse a picture of exactly that size.
constexpr int64_t kAvcodecWidthAlign = 64;

// Pictures decoded but not yet handed out; the wrapper drains after every
// unit, so this only bounds a caller that never drains.
constexpr size_t kMaxReadyPictures = 32;

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// libavcodec reports every damaged slice on its log; that belongs in the
// developers' diagnostics only.
bool carries_sps_and_idr(const uint8_t* data, uint32_t length) {
    bool sps = false;
    bool idr = false;
    for (uint32_t i = 0; i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const uint8_t type = data[i + 3] & 0x1F;
        sps = sps || type == 7;
        idr = idr || type == 5;
        i += 2;
    }
    return sps && idr;
}

void quiet_libav_log_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!platform::debug_enabled()) av_log_set_level(AV_LOG_QUIET);
    });
}

}  // namespace

struct Hi264Decoder {
    const AVCodec* codec = nullptr;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    std::deque<FramePtr> ready;
    FramePtr handed_out;  // the picture the caller's record points into
    uint32_t max_width = 0;
    uint32_t max_height = 0;
    int64_t next_unit = 0;  // sequence number of the next unit, carried as pts
    bool end_sent = false;
    int32_t error = 0;  // error to report from the current call
    // After damage, pictures of units from `damaged_from` on are held back
    // until a key picture shows the stream is whole again.
    bool resyncing = false;
    int64_t damaged_from = 0;
    // Damage can leave lasting state behind (a reorder delay grown on a
    // bogus header): the decoder starts afresh at the next unit that brings
    // its own parameter sets with an IDR picture.
    bool restart_at_idr = false;

    bool open_context() {
        context.reset(avcodec_alloc_context3(codec));
        if (!context) return false;
        AVCodecContext* c = context.get();
        c->thread_count = kDecoderThreads;
        c->thread_type = 0;
        // Pictures of a stream joined mid-way (before its first key picture)
        // are not handed out.
        c->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
        // Bounds what a hostile stream header can make the decoder allocate;
        // admits every picture up to the size asked for, which classify()
        // then holds to exactly.
        const int64_t counted_width = (static_cast<int64_t>(max_width) + kAvcodecWidthAlign - 1) /
                                      kAvcodecWidthAlign * kAvcodecWidthAlign;
        c->max_pixels = counted_width * max_height;
        if (avcodec_open2(c, codec, nullptr) < 0) {
            context.reset();
            return false;
        }
        end_sent = false;
        return true;
    }

    void note_damage(int64_t unit, int32_t code) {
        if (error == 0) error = code;
        restart_at_idr = true;
        if (!resyncing || unit < damaged_from) damaged_from = unit;
        resyncing = true;
    }

    void classify(FramePtr frame) {
        const int64_t unit = frame->pts == AV_NOPTS_VALUE ? next_unit : frame->pts;
        if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) {
            // 4:2:2, 4:4:4 or more than 8 bits: a whole picture, but not one
            // this library hands out. Nothing is damaged, so nothing to
            // resynchronise on.
            if (error == 0) error = HI264DEC_UNSUPPORTED_FORMAT;
            return;
        }
        if (frame->width <= 0 || frame->height <= 0 ||
            static_cast<uint32_t>(frame->width) > max_width ||
            static_cast<uint32_t>(frame->height) > max_height) {
            note_damage(unit, HI264DEC_PICTURE_TOO_LARGE);
            return;
        }
        if (frame->linesize[0] < frame->width || frame->linesize[1] < (frame->width + 1) / 2 ||
            frame->linesize[2] != frame->linesize[1]) {
            note_damage(unit, HI264DEC_STREAM_ERROR);
            return;
        }
        if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
            note_damage(unit, HI264DEC_STREAM_ERROR);
            return;
        }
        if (resyncing && unit >= damaged_from) {
            const bool key = frame->key_frame != 0 || frame->pict_type == AV_PICTURE_TYPE_I;
            if (!key) return;
            resyncing = false;
        }
        if (ready.size() >= kMaxReadyPictures) ready.pop_front();
        ready.push_back(std::move(frame));
    }

    // Takes every picture the decoder has finished.
    void collect() {
        for (;;) {
            FramePtr frame(av_frame_alloc());
            if (!frame) return;
            const int rc = avcodec_receive_frame(context.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) {
                note_damage(next_unit - 1, HI264DEC_STREAM_ERROR);
                return;
            }
            classify(std::move(frame));
        }
    }

    void submit(const uint8_t* data, uint32_t length) {
        if (restart_at_idr && carries_sps_and_idr(data, length)) {
            restart_at_idr = false;
            if (!open_context()) {
                note_damage(next_unit++, HI264DEC_STREAM_ERROR);
                return;
            }
        }
        if (end_sent) {
            // A new stream after an unfinished flush.
            avcodec_flush_buffers(context.get());
            end_sent = false;
        }
        const int64_t unit = next_unit++;
        if (av_new_packet(packet.get(), static_cast<int>(length)) < 0) {
            note_damage(unit, HI264DEC_STREAM_ERROR);
            return;
        }
        std::memcpy(packet->data, data, length);
        packet->pts = unit;
        int rc = avcodec_send_packet(context.get(), packet.get());
        if (rc == AVERROR(EAGAIN)) {
            collect();
            rc = avcodec_send_packet(context.get(), packet.get());
        }
        av_packet_unref(packet.get());
        if (rc < 0) note_damage(unit, HI264DEC_STREAM_ERROR);
        collect();
    }

    void end_stream() {
        if (avcodec_send_packet(context.get(), nullptr) == 0) collect();
        end_sent = true;
    }

    // A new stream starts with a fresh decoder: nothing learnt from the
    // old one (reorder depth, damage) carries over.
    void finish_stream() {
        open_context();  // on failure the next call tries again
        resyncing = false;
        restart_at_idr = false;
    }
};

extern "C" {

Hi264Decoder* Hi264DecCreate(const Hi264DecAttributes* attributes) {
    if (!attributes || attributes->max_width_mbs == 0 || attributes->max_height_mbs == 0 ||
        attributes->max_width_mbs > 1024 || attributes->max_height_mbs > 1024) {
        return nullptr;
    }
    quiet_libav_log_once();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return nullptr;

    auto decoder = std::make_unique<Hi264Decoder>();
    decoder->codec = codec;
    decoder->max_width = attributes->max_width_mbs * 16;
    decoder->max_height = attributes->max_height_mbs * 16;
    decoder->packet.reset(av_packet_alloc());
    if (!decoder->packet || !decoder->open_context()) return nullptr;
    return decoder.release();
}

int32_t Hi264DecFrame(Hi264Decoder* decoder, const uint8_t* data, uint32_t length,
                      uint64_t /*timestamp*/, Hi264DecPicture* picture, uint32_t flush) {
    if (!decoder || !picture || (length > 0 && !data)) return HI264DEC_BAD_ARGUMENT;
    if (length > 0x7FFFFFFFu - AV_INPUT_BUFFER_PADDING_SIZE) return HI264DEC_BAD_ARGUMENT;
    decoder->handed_out.reset();
    decoder->error = 0;

    // The context is gone only when re-opening it failed (out of memory).
    if (!decoder->context && !decoder->open_context()) return HI264DEC_STREAM_ERROR;
    if (length > 0) decoder->submit(data, length);
    if (!decoder->context) return HI264DEC_STREAM_ERROR;
    if (flush != 0 && !decoder->end_sent) decoder->end_stream();
    if (decoder->error != 0) return decoder->error;

    if (!decoder->ready.empty()) {
        decoder->handed_out = std::move(decoder->ready.front());
        decoder->ready.pop_front();
        const AVFrame* f = decoder->handed_out.get();
        picture->y = f->data[0];
        picture->u = f->data[1];
        picture->v = f->data[2];
        picture->width = static_cast<uint32_t>(f->width);
        picture->height = static_cast<uint32_t>(f->height);
        picture->y_stride = static_cast<uint32_t>(f->linesize[0]);
        picture->uv_stride = static_cast<uint32_t>(f->linesize[1]);
        picture->structure = HI264DEC_FRAME;  // libavcodec always joins the fields
        picture->full_range =
            f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P ? 1 : 0;
        return HI264DEC_PICTURE;
    }
    if (decoder->end_sent) {
        decoder->finish_stream();
        return HI264DEC_NO_MORE;
    }
    return HI264DEC_NEED_DATA;
}

void Hi264DecDestroy(Hi264Decoder* decoder) {
    delete decoder;
}

// A hold is a new reference to the frame's buffers: libavcodec hands out
// pictures it is done writing, and a referenced buffer is not reused by its
// pool until the last reference goes, whichever thread drops it.
Hi264DecPictureHold* Hi264DecHoldPicture(Hi264Decoder* decoder) {
    if (!decoder || !decoder->handed_out) return nullptr;
    return reinterpret_cast<Hi264DecPictureHold*>(av_frame_clone(decoder->handed_out.get()));
}

void Hi264DecReleasePicture(Hi264DecPictureHold* hold) {
    AVFrame* frame = reinterpret_cast<AVFrame*>(hold);
    av_frame_free(&frame);
}

}  // extern "C"
