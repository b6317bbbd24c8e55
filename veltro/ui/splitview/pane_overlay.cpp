#include "veltro/ui/splitview/pane_overlay.h"

#include <QPainter>
#include <QPainterPath>

#include "veltro/ui/splitview/video_pane_wnd.h"

namespace veltro {
namespace {

constexpr int kAlarmPictureSide = 48;
constexpr QRgb kAlarmKeyColour = 0xFFFF00FFu;
const QColor kAlarmMarkColour(30, 31, 34);

QImage make_alarm_picture() {
    QImage picture(kAlarmPictureSide, kAlarmPictureSide, QImage::Format_RGB32);
    picture.fill(kAlarmKeyColour);
    {
        QPainter painter(&picture);
        // No smoothing: the key colour must not blend into the edges.
        painter.setRenderHint(QPainter::Antialiasing, false);
        const int s = kAlarmPictureSide;
        // A flat warning sign: amber, with a dark mark.
        QPainterPath sign;
        sign.moveTo(s / 2, 3);
        sign.lineTo(s - 3, s - 5);
        sign.lineTo(3, s - 5);
        sign.closeSubpath();
        painter.fillPath(sign, QColor::fromRgb(kAlarmSignColour));
        painter.fillRect(QRect(s / 2 - 2, 17, 5, 14), kAlarmMarkColour);
        painter.fillRect(QRect(s / 2 - 2, 34, 5, 5), kAlarmMarkColour);
    }
    // The bottom-left pixel names the transparent colour.
    const QRgb key = picture.pixel(0, picture.height() - 1);
    QImage shown = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if (line[x] == key) line[x] = 0;
    }
    return shown;
}

}  // namespace

const QImage& alarm_picture() {
    static const QImage picture = make_alarm_picture();
    return picture;
}

PaneOverlay::PaneOverlay(CVideoPaneWnd* pane) : QWidget(pane), pane_(pane) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void PaneOverlay::paintEvent(QPaintEvent*) {
    // Overlays go over a presented picture only, while the phase is on.
    if (!pane_->OverlayPhase() || !pane_->PictureRect().isValid()) return;
    const uint32_t flags = pane_->OverlayFlags();
    if (!(flags & (kOverlayRecordingDot | kOverlayAlarmPicture))) return;
    QPainter painter(this);
    if (flags & kOverlayRecordingDot) {
        const QPoint corner =
            pane_->PictureRect().topLeft() + QPoint(kRecordingDotInset, kRecordingDotInset);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(kRecordingDotColour));
        painter.drawEllipse(QRect(corner, QSize(kRecordingDotSize, kRecordingDotSize)));
    }
    if (flags & kOverlayAlarmPicture) {
        const QImage& picture = alarm_picture();
        const QPoint at((width() - picture.width()) / 2, (height() - picture.height()) / 2);
        painter.drawImage(at, picture);
    }
}

}  // namespace veltro
