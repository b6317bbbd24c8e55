#include "platform/media/render/front_paint.h"

#include "platform/media/render/yuv_convert.h"

namespace platform::render {

namespace {

// An I420 front picture is kept for a path that converts on the graphics
// card; painting it with QPainter converts it here through the tables.
QImage image_of(const RenderPicture& picture) {
    if (picture.mode != SurfaceMode::kI420) return picture.image;
    const uint32_t w = picture.width;
    const uint32_t h = picture.height;
    const size_t luma = static_cast<size_t>(w) * h;
    const uint32_t cw = (w + 1) / 2;
    const size_t chroma = static_cast<size_t>(cw) * ((h + 1) / 2);
    if (w == 0 || h == 0 || static_cast<size_t>(picture.planes.size()) < luma + 2 * chroma)
        return QImage();
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
    if (image.isNull()) return image;
    const auto* y = reinterpret_cast<const uint8_t*>(picture.planes.constData());
    convert_i420_to_rgb32({y, y + luma, y + luma + chroma, w, cw, w, h}, image.bits(),
                          static_cast<uint32_t>(image.bytesPerLine()));
    return image;
}

}  // namespace

bool paint_front_view(QPainter& painter, const FrontView& view) {
    const QImage image = image_of(view.picture);
    if (image.isNull() || view.source_width == 0 || view.source_height == 0) return false;
    // The picture may have been converted at the shown size: map the zoom
    // rectangle from source pixels into the picture's pixels.
    const double sx = static_cast<double>(image.width()) / view.source_width;
    const double sy = static_cast<double>(image.height()) / view.source_height;
    const QRectF source(view.zoom.left() * sx, view.zoom.top() * sy, view.zoom.width() * sx,
                        view.zoom.height() * sy);
    painter.drawImage(QRectF(view.target), image, source);
    if (view.show_overview && view.overview_box.isValid()) {
        painter.drawImage(QRectF(view.overview_box), image, QRectF(image.rect()));
        const QRect outline =
            zoom_outline(view.zoom, view.overview_box, view.source_width, view.source_height);
        painter.setPen(Qt::white);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(outline.adjusted(0, 0, -1, -1));
    }
    return true;
}

}  // namespace platform::render
