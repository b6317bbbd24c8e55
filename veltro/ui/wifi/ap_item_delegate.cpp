/*
 * Paints a whole list row itself, without the base class, from the row's display text and two item
 * roles. DrawAlignedText does the vertical placing and shortening of the security name.
 */
#include "veltro/ui/wifi/ap_item_delegate.h"

#include <QPainter>
#include <QStyle>

#include "veltro/ui/wifi/signal_icons.h"
#include "veltro/ui/wifi/wifi_records.h"

namespace veltro {

namespace {
const QColor kSelectedBackground(0, 0, 128);
const QColor kSecurityText(192, 192, 192);
constexpr int kNameLeft = 2;
constexpr int kNameTop = 4;
constexpr int kSecurityShiftRight = 10;
constexpr int kSecurityShiftUp = 2;
}  // namespace

void DrawAlignedText(QPainter& painter, const QRect& rect, const QString& text,
                     Qt::Alignment alignment, bool word_breaks) {
    QRect area = rect;
    // Only the horizontal part of the alignment is passed on. The vertical part is done below by
    // moving the top edge, and the text is then drawn from the top.
    const int flags = static_cast<int>(alignment & Qt::AlignHorizontal_Mask) |
                      (word_breaks ? Qt::TextWordWrap : 0);
    if (alignment & (Qt::AlignBottom | Qt::AlignVCenter)) {
        const QRect needed = painter.fontMetrics().boundingRect(area, flags, text);
        const int free = area.height() - needed.height();
        // For text 14 high in an area 34 high, 20 pixels are free: the top moves down by 20 for
        // bottom and by 10 for centre. Text that is too high leaves the area as it is.
        if (free > 0) area.setTop(area.top() + ((alignment & Qt::AlignBottom) ? free : free / 2));
    }
    QString shown = text;
    if (painter.fontMetrics().boundingRect(area, flags, text).height() > area.height() ||
        (!word_breaks && painter.fontMetrics().horizontalAdvance(text) > area.width())) {
        // elidedText is given the width of one line, so wrapped text that is too high shrinks to a
        // single line with an ellipsis.
        shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, area.width());
    }
    painter.drawText(area, flags | Qt::AlignTop, shown);
}

void ApItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    // The view uses the same painter for other rows, so the pens set here must not remain.
    painter->save();
    painter->fillRect(r, selected ? kSelectedBackground : QColor(Qt::white));
    if (selected) {
        painter->setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->setPen(selected ? Qt::white : Qt::black);
    // This drawText overload takes the baseline, so the ascent is added to put the top of the
    // letters 4 pixels down.
    painter->drawText(
        QPoint(r.left() + kNameLeft, r.top() + kNameTop + painter->fontMetrics().ascent()),
        index.data(Qt::DisplayRole).toString());
    const uint32_t security = index.data(kApSecurityRole).toUInt();
    // Zero stands for an open network: the row shows no security name, just as the dialog disables
    // its key box.
    if (security != 0) {
        painter->setPen(kSecurityText);
        const QRect text_rect = r.adjusted(kSecurityShiftRight, 0, 0, -kSecurityShiftUp);
        DrawAlignedText(*painter, text_rect,
                        QString::fromLatin1(SecurityName(security).data(),
                                            static_cast<int>(SecurityName(security).size())),
                        Qt::AlignLeft | Qt::AlignBottom, true);
    }
    const QPixmap icon = SignalIcon(SignalIconId(index.data(kApSignalRole).toUInt()));
    // right() is the last pixel column, so an icon kSignalIconSize wide ends one column before it
    // and leaves the selection frame's right edge visible.
    painter->drawPixmap(r.right() - kSignalIconSize, r.top(), icon);
    painter->restore();
}

QSize ApItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The width comes from the base class; only the height is fixed.
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(kApItemHeight);
    return s;
}

}  // namespace veltro
