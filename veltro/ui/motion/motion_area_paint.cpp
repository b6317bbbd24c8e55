// Drawing of the motion areas and the rubber band.
#include <algorithm>

#include <QPaintEvent>
#include <QPainter>

#include "veltro/ui/motion/motion_area_wnd.h"

namespace veltro {
namespace {

// The outline as the system draws it, right and bottom exclusive (a 1-pixel
// pen outlines a QRect one pixel wider and taller than its size).
QRect Drawn(const MotionAreaRecord& area) {
    return QRect(area.left, area.top, std::max(area.right - area.left - 1, 0),
                 std::max(area.bottom - area.top - 1, 0));
}

}  // namespace

void CMotionAreaWnd::paintEvent(QPaintEvent*) {
    if (!visible_) return;
    QPainter painter(this);
    const QColor inverse = QColor::fromRgb(color_.rgb() ^ 0xFFFFFF);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < count_; ++i) {
            const MotionAreaRecord& area = areas_[i];
            painter.setPen(QPen(i == selected_ ? inverse : color_, 1, Qt::SolidLine));
            painter.setBrush(fill_mode_ ? QBrush(color_) : Qt::NoBrush);
            const QRect rect = Drawn(area);
            painter.drawRect(rect);
            if (!fill_mode_) {
                painter.setPen(color_);
                painter.drawText(
                    QRect(area.left, area.top, area.right - area.left, area.bottom - area.top),
                    Qt::AlignCenter, QString::number(area.level));
            }
        }
    }
    if (drawing_) {
        painter.setPen(QPen(color_, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(anchor_, current_).normalized());
    }
}

}  // namespace veltro
