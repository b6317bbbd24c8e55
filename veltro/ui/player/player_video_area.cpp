/*
 * Shows a black widget and, while one flag is set, a centred notice on it. Posted events drive the
 * flag: the unsupported-stream event sets it, and a presented picture clears it, as ClearNotice
 * does. Changes go through SetUnsupported, which asks for a repaint only when the value differs.
 */
#include "veltro/ui/player/player_video_area.h"

#include <QPainter>

#include "platform/media/render/render_events.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"

namespace veltro {
namespace {

const QColor kNoticeTextColour(0xF2, 0xF3, 0xF5);
constexpr int kNoticeMargin = 8;

}  // namespace

PlayerVideoArea::PlayerVideoArea(QWidget* parent)
    : QWidget(parent), unsupported_text_(QStringLiteral("This video format cannot be shown")) {
    // Qt fills the background from the palette's Window colour before paintEvent runs, so
    // paintEvent can return without drawing and the area is still black.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

void PlayerVideoArea::SetUnsupportedText(const QString& text) {
    unsupported_text_ = text;
    if (unsupported_) update();
}

void PlayerVideoArea::ClearNotice() {
    SetUnsupported(false);
}

void PlayerVideoArea::SetUnsupported(bool unsupported) {
    if (unsupported_ == unsupported) return;
    unsupported_ = unsupported;
    update();
}

bool PlayerVideoArea::event(QEvent* event) {
    if (event->type() == stream_unsupported_event_type()) {
        SetUnsupported(true);
        return true;
    }
    // Passed on to QWidget after the flag is cleared, while the notice event above ends here.
    // Repeated presents cost no repaint, because SetUnsupported returns early.
    if (event->type() == platform::render::kPresentedEvent) SetUnsupported(false);
    return QWidget::event(event);
}

void PlayerVideoArea::paintEvent(QPaintEvent*) {
    if (!unsupported_) return;
    QPainter painter(this);
    painter.setPen(kNoticeTextColour);
    const QRect area =
        rect().adjusted(kNoticeMargin, kNoticeMargin, -kNoticeMargin, -kNoticeMargin);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, unsupported_text_);
}

}  // namespace veltro
