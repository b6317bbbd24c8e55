#include "platform/media/render/front_paint.h"

#include <QPaintEngine>
#include <QRegion>
#include <cstring>

namespace platform::render {

namespace {

QImage::Format format_of(SurfaceMode mode) {
    return mode == SurfaceMode::kRgb565 ? QImage::Format_RGB16 : QImage::Format_RGB32;
}

// Shown whole: not zoomed in, so the picture goes into the target rectangle
// at the target's size.
bool shown_whole(const FrontView& view) {
    return !zoomed_in(view.zoom, view.source_width) && view.zoom.top() == 0 &&
           view.zoom.height() == static_cast<int>(view.source_height) && view.target.isValid() &&
           static_cast<uint32_t>(view.target.width()) <= kMaxSurfaceSide &&
           static_cast<uint32_t>(view.target.height()) <= kMaxSurfaceSide;
}

}  // namespace

bool FramePainter::Convert(const YuvPlanes& in, YuvRange range, QImage::Format format, uint8_t* out,
                           uint32_t stride, uint32_t out_width, uint32_t out_height) {
    if (out_width == in.width && out_height == in.height) {
        // At its own size the picture keeps the tables' values exactly.
        if (format == QImage::Format_RGB16) {
            convert_i420_to_rgb565(in, out, stride, range);
        } else {
            convert_i420_to_rgb32(in, out, stride, range);
        }
        return true;
    }
    return scaler_.Convert(in,
                           format == QImage::Format_RGB16 ? RgbLayout::kRgb565 : RgbLayout::kRgb32,
                           out, stride, out_width, out_height, range);
}

bool FramePainter::PaintDirect(QPainter& painter, const FrontView& view, const YuvPlanes& in) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* image = static_cast<QImage*>(device);
    // Pixels written as they are: the image's own format, one device pixel
    // per window pixel, nothing shared that the write would reach.
    if (image->format() != format_of(view.picture.mode) || image->devicePixelRatio() != 1.0 ||
        !image->isDetached() || painter.hasClipping() || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate) return false;
    const int dx = static_cast<int>(transform.dx());
    const int dy = static_cast<int>(transform.dy());
    if (dx != transform.dx() || dy != transform.dy()) return false;
    const QRect rect = view.target.translated(dx, dy);
    if (!image->rect().contains(rect)) return false;
    // The paint may cover only part of the window (an exposed corner, a
    // sibling on top): the whole target must be ours to write.
    const QRegion allowed = engine->systemClip();
    if (!allowed.isEmpty() && !(QRegion(rect) - allowed).isEmpty()) return false;
    const auto stride = static_cast<size_t>(image->bytesPerLine());
    const auto pixel = static_cast<size_t>(image->depth() / 8);
    uint8_t* bits = image->bits();
    const size_t image_bytes = stride * static_cast<size_t>(image->height());
    const bool scaled =
        rect.width() != static_cast<int>(in.width) || rect.height() != static_cast<int>(in.height);
    // A scaled conversion writes a little past each row of the target: keep
    // the window's bytes there, and put back those outside the target.
    const auto tail_of = [&](int row) {
        return static_cast<size_t>(row) * stride + static_cast<size_t>(rect.right() + 1) * pixel;
    };
    const uint32_t overrun = scaled ? scaled_overrun_bytes(static_cast<uint32_t>(rect.width())) : 0;
    if (overrun > 0) {
        if (tail_of(rect.bottom()) + overrun > image_bytes) return false;
        kept_.resize(static_cast<size_t>(rect.height()) * kScaledOverrunBytes);
        for (int row = rect.top(); row <= rect.bottom(); ++row)
            std::memcpy(&kept_[static_cast<size_t>(row - rect.top()) * kScaledOverrunBytes],
                        bits + tail_of(row), kScaledOverrunBytes);
    }
    uint8_t* out =
        bits + static_cast<size_t>(rect.top()) * stride + static_cast<size_t>(rect.left()) * pixel;
    if (!Convert(in, view.picture.range, image->format(), out, static_cast<uint32_t>(stride),
                 static_cast<uint32_t>(rect.width()), static_cast<uint32_t>(rect.height()))) {
        return false;
    }
    if (overrun > 0) {
        for (int row = rect.top(); row <= rect.bottom(); ++row) {
            const size_t tail = tail_of(row);
            const uint8_t* kept =
                &kept_[static_cast<size_t>(row - rect.top()) * kScaledOverrunBytes];
            for (size_t i = 0; i < kScaledOverrunBytes; ++i) {
                const size_t at = tail + i;
                const auto y = static_cast<int>(at / stride);
                const auto x = static_cast<int>(at % stride / pixel);
                // A row's overrun into the next row of the target was
                // written over by that row's own pixels.
                if (!rect.contains(x, y)) bits[at] = kept[i];
            }
        }
    }
    return true;
}

bool FramePainter::Paint(QPainter& painter, const FrontView& view) {
    last_direct_ = false;
    const YuvPlanes in = view.picture.Planes();
    if (in.width == 0 || view.source_width == 0 || view.source_height == 0) return false;
    const bool whole = shown_whole(view);
    if (whole && !view.show_overview && PaintDirect(painter, view, in)) {
        last_direct_ = true;
        scratch_ = QImage();
        return true;
    }
    // A picture shown whole is converted at the shown size; zoomed in, at
    // its own size, and QPainter enlarges the zoom rectangle.
    const QSize size =
        whole ? view.target.size() : QSize(static_cast<int>(in.width), static_cast<int>(in.height));
    const QImage::Format format = format_of(view.picture.mode);
    // Each row padded for what the scaler writes past its end.
    const QSize padded(size.width() + static_cast<int>(kScaledOverrunBytes), size.height());
    if (scratch_.size() != padded || scratch_.format() != format) scratch_ = QImage(padded, format);
    if (scratch_.isNull()) return false;
    if (!Convert(in, view.picture.range, format, scratch_.bits(),
                 static_cast<uint32_t>(scratch_.bytesPerLine()),
                 static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height()))) {
        return false;
    }
    // Map the zoom rectangle from source pixels into the scratch's pixels.
    const double sx = static_cast<double>(size.width()) / view.source_width;
    const double sy = static_cast<double>(size.height()) / view.source_height;
    const QRectF source(view.zoom.left() * sx, view.zoom.top() * sy, view.zoom.width() * sx,
                        view.zoom.height() * sy);
    painter.drawImage(QRectF(view.target), scratch_, source);
    if (view.show_overview && view.overview_box.isValid()) {
        painter.drawImage(QRectF(view.overview_box), scratch_, QRectF(QRect(QPoint(0, 0), size)));
        const QRect outline =
            zoom_outline(view.zoom, view.overview_box, view.source_width, view.source_height);
        painter.setPen(Qt::white);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(outline.adjusted(0, 0, -1, -1));
    }
    return true;
}

}  // namespace platform::render
