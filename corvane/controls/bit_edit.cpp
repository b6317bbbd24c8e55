#include "corvane/controls/bit_edit.h"

#include <QPainter>

namespace corvane::controls {
CBitCEdit::CBitCEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    // The text keeps clear of the drawn frame.
    setTextMargins(3, 1, 3, 1);
}

void CBitCEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Mid));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

}  // namespace corvane::controls
