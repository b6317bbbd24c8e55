/*
 * Draws what lies on top of a video pane's picture and computes text colours that stay readable on
 * a given background. Each repaint asks the pane afresh: an unsupported stream brings the notice,
 * while the pane's flags bring the recording dot and the alarm picture, but only over a valid
 * picture rectangle and during the overlay phase. The widget keeps nothing but its pane pointer.
 * The alarm picture is built on first use and then shared.
 */
#include "veltro/ui/splitview/pane_overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "veltro/media/video/video_dec_ddraw_thread.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/ui/splitview/video_pane_wnd.h"

namespace veltro {
namespace {

constexpr int kAlarmPictureSide = 48;
constexpr QRgb kAlarmKeyColour = 0xFFFF00FFu;
const QColor kAlarmMarkColour(30, 31, 34);
// The notice of a stream that cannot be shown: light text on a dark plate.
const QColor kNoticePlateColour(0, 0, 0, 190);
const QColor kNoticeTextColour(0xF2, 0xF3, 0xF5);
constexpr int kNoticePadding = 8;
constexpr double kReadableContrast = 4.5;

// Undoes the sRGB transfer curve per channel, then weights the linear values; the weights add up
// to 1, so black gives 0 and white gives 1.
double relative_luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

QImage make_alarm_picture() {
    QImage picture(kAlarmPictureSide, kAlarmPictureSide, QImage::Format_RGB32);
    picture.fill(kAlarmKeyColour);
    {
        // The inner block ends the painter before the pixels are read and converted below.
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
    // RGB32 has no usable alpha, so the copy is ARGB32, where a pixel value of 0 is fully
    // transparent. The sign's base lies at y = 43 of 48, so the bottom-left pixel still holds the
    // key.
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

// The order of the arguments does not matter. White on black gives (1 + 0.05) / (0 + 0.05) = 21,
// equal colours give 1.
double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable_text_on(const QColor& background) {
    // Near luminance 0.18 white and black contrast about equally: 1.05 / 0.23 = 4.57 against 0.23
    // / 0.05 = 4.6. So whichever wins the fallback below reaches 4.5 on any opaque background.
    const bool dark = relative_luminance(background) < 0.18;
    const QColor muted = dark ? QColor(0xB4, 0xB8, 0xBE) : QColor(0x55, 0x5A, 0x62);
    if (contrast_ratio(muted, background) >= kReadableContrast) return muted;
    return contrast_ratio(Qt::white, background) >= contrast_ratio(Qt::black, background)
               ? QColor(Qt::white)
               : QColor(Qt::black);
}

PaneOverlay::PaneOverlay(CVideoPaneWnd* pane) : QWidget(pane), pane_(pane) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void PaneOverlay::PaintNotice(QPainter& painter, const QString& text) {
    const QFontMetrics metrics = painter.fontMetrics();
    // The text gets the width less 32 pixels and the plate adds 16 around it, so at least 8 stay
    // free on each side. A 200 pixel pane leaves 168 for text and at most 184 for the plate.
    const int room = width() - 4 * kNoticePadding;
    if (room <= 0) return;
    const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
    const QSize plate(metrics.horizontalAdvance(shown) + 2 * kNoticePadding,
                      metrics.height() + kNoticePadding);
    const QRect at(QPoint((width() - plate.width()) / 2, (height() - plate.height()) / 2), plate);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNoticePlateColour);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawRoundedRect(at, 4, 4);
    painter.setPen(kNoticeTextColour);
    painter.drawText(at, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

void PaneOverlay::paintEvent(QPaintEvent*) {
    // The notice depends on neither the overlay phase nor a valid picture rectangle, so it shows
    // steadily even with no picture.
    const bool notice = pane_->StreamUnsupported();
    // Overlays go over a presented picture only, while the phase is on.
    const uint32_t flags =
        pane_->OverlayPhase() && pane_->PictureRect().isValid()
            ? pane_->OverlayFlags() & (kOverlayRecordingDot | kOverlayAlarmPicture)
            : 0;
    // Every picture repaints the pane and so this child: no painter when
    // there is nothing to draw.
    if (!notice && !flags) return;
    QPainter painter(this);
    if (notice) PaintNotice(painter, pane_->Split()->Text(kVideoUnsupportedTextKey));
    if (flags & kOverlayRecordingDot) {
        // The pane's rectangle is used without mapping, so this widget must share the pane's
        // origin.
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
