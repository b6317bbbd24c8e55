/*
 * Wraps one libswscale context that resizes YUV 4:2:0 pictures into RGB or into YUV 4:2:0 again.
 * Convert and ScaleI420 both go through Prepare, which keeps or rebuilds the context, and then
 * pass the whole picture to sws_scale in one call. They share that context and the geometry it was
 * built for, so alternating between the two on one converter rebuilds it at each call. Nothing
 * here locks, and the caller owns the output buffers.
 */
#include "platform/media/render/scaled_convert.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace platform::render {

ScaledConverter::ScaledConverter() = default;

ScaledConverter::~ScaledConverter() {
    sws_freeContext(context_);
}

bool ScaledConverter::Prepare(const YuvPlanes& in, int format, uint32_t out_width,
                              uint32_t out_height, YuvRange range) {
    // Chroma is half size each way, so less than 2 x 2 is refused; the upper bound keeps the casts
    // to int in range. A refusal leaves the current context in place for the next usable call.
    if (in.width < 2 || in.height < 2 || out_width == 0 || out_height == 0 || in.width > 16384 ||
        in.height > 16384 || out_width > 16384 || out_height > 16384) {
        return false;
    }
    const Geometry wanted{in.width, in.height, out_width, out_height, format, range};
    // The context is tested too because a failed setup leaves geometry_ describing the one before:
    // on sizes alone, a null context could match and reach sws_scale.
    if (context_ && wanted == geometry_) return true;
    // A context is set up once per geometry: setting one up is far dearer
    // than converting a picture.
    sws_freeContext(context_);
    context_ = sws_getContext(static_cast<int>(in.width), static_cast<int>(in.height),
                              AV_PIX_FMT_YUV420P, static_cast<int>(out_width),
                              static_cast<int>(out_height), static_cast<AVPixelFormat>(format),
                              SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_) return false;
    // RGB is full range: a limited-range picture is expanded as it is
    // converted. Scales to YUV name both sides full, so the samples are
    // scaled as they are, whatever their range.
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    const int source_full = range == YuvRange::kFull ? 1 : 0;
    // The last three arguments are neutral brightness, contrast and saturation, the latter two in
    // 16.16 fixed point, where 1 << 16 is 1.0.
    sws_setColorspaceDetails(context_, coefficients, source_full, coefficients, 1, 0, 1 << 16,
                             1 << 16);
    geometry_ = wanted;
    return true;
}

bool ScaledConverter::Convert(const YuvPlanes& in, RgbLayout layout, uint8_t* out,
                              uint32_t out_stride, uint32_t out_width, uint32_t out_height,
                              YuvRange range) {
    // BGR0 lies in memory as blue, green, red, unused, which a little-endian machine reads as
    // 0x00RRGGBB.
    const AVPixelFormat format =
        layout == RgbLayout::kRgb32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_RGB565LE;
    if (!Prepare(in, static_cast<int>(format), out_width, out_height, range)) return false;
    const uint8_t* const planes[3] = {in.y, in.u, in.v};
    const int strides[3] = {static_cast<int>(in.y_stride), static_cast<int>(in.uv_stride),
                            static_cast<int>(in.uv_stride)};
    uint8_t* const out_planes[1] = {out};
    const int out_strides[1] = {static_cast<int>(out_stride)};
    // sws_scale returns the rows it wrote, so a short count or a negative error code both come out
    // as false.
    return sws_scale(context_, planes, strides, 0, static_cast<int>(in.height), out_planes,
                     out_strides) == static_cast<int>(out_height);
}

bool ScaledConverter::ScaleI420(const YuvPlanes& in, uint8_t* y, uint8_t* u, uint8_t* v,
                                uint32_t y_stride, uint32_t uv_stride, uint32_t out_width,
                                uint32_t out_height) {
    const int format = static_cast<int>(AV_PIX_FMT_YUV420P);
    if (!Prepare(in, format, out_width, out_height, YuvRange::kFull)) return false;
    const uint8_t* const planes[3] = {in.y, in.u, in.v};
    const int strides[3] = {static_cast<int>(in.y_stride), static_cast<int>(in.uv_stride),
                            static_cast<int>(in.uv_stride)};
    uint8_t* const out_planes[3] = {y, u, v};
    const int out_strides[3] = {static_cast<int>(y_stride), static_cast<int>(uv_stride),
                                static_cast<int>(uv_stride)};
    return sws_scale(context_, planes, strides, 0, static_cast<int>(in.height), out_planes,
                     out_strides) == static_cast<int>(out_height);
}

}  // namespace platform::render
