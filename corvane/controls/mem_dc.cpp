/*
 * Sends drawing either through a picture that the destructor copies to the target, or straight to
 * the target when it has no device, is a printer or the area is empty.
 */
#include "corvane/controls/mem_dc.h"

#include <QPaintDevice>

namespace corvane::controls {

CMemDC2::CMemDC2(QPainter& target, QRect area, bool start_from_target, const QColor& background)
    : target_(target) {
    QPaintDevice* device = target.device();
    if (area.isEmpty() && device) area = QRect(0, 0, device->width(), device->height());
    area_ = area;
    offscreen_ = device && device->devType() != QInternal::Printer && !area_.isEmpty();
    if (!offscreen_) return;
    picture_ = QImage(area_.size(), QImage::Format_ARGB32_Premultiplied);
    if (start_from_target && device->devType() == QInternal::Image) {
        picture_ = static_cast<QImage*>(device)->copy(area_).convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
    } else {
        picture_.fill(background);
    }
    offscreen_painter_ = std::make_unique<QPainter>(&picture_);
    offscreen_painter_->setFont(target.font());
    // Maps target coordinates onto the picture: with the area at (40, 30), a point drawn at (50,
    // 35) lands on pixel (10, 5).
    offscreen_painter_->translate(-area_.topLeft());
}

CMemDC2::~CMemDC2() {
    if (!offscreen_) return;
    // The painter ends before its picture is read.
    offscreen_painter_.reset();
    target_.drawImage(area_.topLeft(), picture_);
}

}  // namespace corvane::controls
