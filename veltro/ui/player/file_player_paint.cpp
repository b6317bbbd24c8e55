// The player's labels: the file name and the time, on rounded green plates.
#include <QFontDatabase>
#include <QPainter>

#include "veltro/ui/player/file_player_ctl.h"

namespace veltro {
namespace {

constexpr QRgb kLabelFill = 0xFFA0F42F;  // RGB(160, 244, 47)
constexpr int kLabelCornerX = 8;
constexpr int kLabelCornerY = 6;
constexpr int kNameInset = 5;

}  // namespace

void CFilePlayerCtl::PaintContents(QImage& canvas, const QRect& update_area) {
    CBmpbtnContainer::PaintContents(canvas, update_area);
    QPainter painter(&canvas);
    painter.setClipRect(update_area);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    auto plate = [&](uint32_t id) {
        const int index = ElementIndexFromId(id);
        const QRect area = Elements()[static_cast<size_t>(index)].Rect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(kLabelFill));
        painter.drawRoundedRect(area, kLabelCornerX / 2.0, kLabelCornerY / 2.0);
        painter.setPen(Qt::black);
        return area;
    };
    const QRect name_area = plate(kChildNameLabel).adjusted(kNameInset, 0, 0, 0);
    painter.drawText(name_area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdString(name_));
    const QRect time_area = plate(kChildTimeLabel);
    painter.drawText(time_area, Qt::AlignCenter | Qt::TextSingleLine, time_text_);
}

}  // namespace veltro
