/*
 * Draws a signal icon as rising bars on a transparent square; the icon's step above the first
 * number sets how many bars are green, and the rest stay grey.
 */
#include "veltro/ui/wifi/signal_icons.h"

#include <QPainter>

#include "veltro/ui/wifi/wifi_records.h"

namespace veltro {

namespace {
constexpr int kBars = 5;
const QColor kLit(0, 150, 60);
const QColor kDark(200, 200, 200);
}  // namespace

int SignalIconBars(int icon_id) {
    if (icon_id < kSignalIconFirst || icon_id > kSignalIconLast) return 0;
    return icon_id - kSignalIconFirst;
}

QPixmap SignalIcon(int icon_id) {
    if (icon_id < kSignalIconFirst || icon_id > kSignalIconLast) return QPixmap();
    QPixmap icon(kSignalIconSize, kSignalIconSize);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    const int lit = SignalIconBars(icon_id);
    const int gap = 2;
    // With 32 pixels, six gaps of 2 leave 20, so each bar is 4 wide.
    const int width = (kSignalIconSize - gap * (kBars + 1)) / kBars;
    for (int i = 0; i < kBars; ++i) {
        // Heights come to 5, 11, 16, 22 and 28.
        const int height = (kSignalIconSize - 4) * (i + 1) / kBars;
        const QRect bar(gap + i * (width + gap), kSignalIconSize - 2 - height, width, height);
        p.fillRect(bar, i < lit ? kLit : kDark);
    }
    return icon;
}

}  // namespace veltro
