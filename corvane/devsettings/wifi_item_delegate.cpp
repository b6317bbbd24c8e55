/*
 * Draws a row of the network list in layers: background, selection frame, name, then icon. The
 * name comes from the item's display role and the icon's picture number from kSignalIconRole; a
 * row without that role, or whose picture comes back null, shows just its name.
 */
#include "corvane/devsettings/wifi_item_delegate.h"

#include <QPainter>

#include "corvane/controls/skin_image.h"
#include "corvane/devsettings/wireless_page.h"

namespace corvane::devsettings {
namespace {

constexpr int kIconSize = 32;
constexpr int kIconRightGap = 36;

}  // namespace

void WifiItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, selected ? option.palette.highlight() : option.palette.base());
    if (selected) {
        painter->setPen(QPen(Qt::white, 1, Qt::DotLine));
        // drawRect with a one pixel pen reaches one pixel past the rectangle's width and height,
        // so it is shrunk to stay inside the row.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                             : option.palette.color(QPalette::Text));
    // In a row 160 wide starting at 0, the name may use 2 to 121 and the icon starts at 123.
    painter->drawText(
        QRect(r.left() + 2, r.top() + 4, r.width() - kIconRightGap - 4, r.height() - 4),
        Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
    const QVariant icon_id = index.data(kSignalIconRole);
    if (icon_id.isValid()) {
        const QImage icon = controls::LoadProgramBitmap(icon_id.toInt());
        if (!icon.isNull())
            painter->drawImage(QRect(r.right() - kIconRightGap, r.top(), kIconSize, kIconSize),
                               icon);
    }
    painter->restore();
}

QSize WifiItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kWifiItemHeight);
    return size;
}

}  // namespace corvane::devsettings
