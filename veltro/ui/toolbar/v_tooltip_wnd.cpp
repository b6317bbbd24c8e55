/*
 * Shows one line of text in a small borderless window near the cursor. ShowTip measures the text,
 * places the window and asks for a repaint; paintEvent then draws the stored text with the same
 * font, so the measured size fits.
 */
#include "veltro/ui/toolbar/v_tooltip_wnd.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace veltro::toolbar {

CVToolTipWnd::CVToolTipWnd(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      font_(QGuiApplication::font()) {
    font_.setPointSize(kTooltipFontPoints);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void CVToolTipWnd::ShowTip(const QString& text, QPoint cursor_global) {
    text_ = text;
    const QFontMetrics metrics(font_);
    // The extra 4 by 5 pixels leave room for the frame and for the 2-pixel offset at which
    // paintEvent starts the text.
    const QSize size = metrics.size(Qt::TextSingleLine, text_) + QSize(4, 5);
    QPoint at(cursor_global.x(), cursor_global.y() + kTooltipCursorGap);
    const QScreen* screen = QGuiApplication::screenAt(cursor_global);
    // screenAt gives null for a point that lies on no screen.
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->geometry();
        // QRect::right() is the last pixel inside, hence the + 1. On a screen 1920 wide starting
        // at 0, a tip 100 wide at x 1880 would end at 1980, so it moves to 1820.
        if (at.x() + size.width() > area.right() + 1) at.setX(area.right() + 1 - size.width());
        if (at.y() + size.height() > area.bottom() + 1) at.setY(area.bottom() + 1 - size.height());
    }
    setGeometry(QRect(at, size));
    show();
    raise();
    // If the tip is already visible with the same geometry, the calls above cause no repaint, and
    // the old text would stay.
    update();
}

void CVToolTipWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    // A one-pixel pen draws the right and bottom edges one pixel past the rectangle, so it is
    // shrunk to keep them inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(font_);
    painter.drawText(QPoint(2, 2 + QFontMetrics(font_).ascent()), text_);
}

}  // namespace veltro::toolbar
