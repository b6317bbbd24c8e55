#include "corvane/shell/login/link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace corvane::shell {

namespace {

constexpr int kLinkFontPixels = 13;

}  // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void LinkLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(kLinkFontPixels);
    font.setUnderline(hovered_);
    painter.setFont(font);
    painter.setPen(hovered_ ? kLinkHoverColor : kLinkColor);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text_);
}

void LinkLabel::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void LinkLabel::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvane::shell
