// The player's labels: the file name and the time, as text on the player's
// strip.
#include <QPainter>

#include "veltro/ui/player/file_player_ctl.h"
#include "veltro/ui/toolbar/control_palette.h"

namespace veltro {

void CFilePlayerCtl::PaintContents(QImage& canvas, const QRect& update_area) {
    CBmpbtnContainer::PaintContents(canvas, update_area);
    QPainter painter(&canvas);
    painter.setClipRect(update_area);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const auto area = [&](uint32_t id) {
        return Elements()[static_cast<size_t>(ElementIndexFromId(id))].Rect();
    };
    // The host's font, as the rest of its windows.
    painter.setFont(font());
    painter.setPen(QColor::fromRgb(toolbar::palette::kText));
    const QRect name_area = area(kChildNameLabel);
    const QString name = painter.fontMetrics().elidedText(QString::fromStdString(name_),
                                                          Qt::ElideMiddle, name_area.width());
    painter.drawText(name_area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter.drawText(area(kChildTimeLabel), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     time_text_);
}

}  // namespace veltro
