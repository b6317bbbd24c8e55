// How the wireless page draws a network of its list: white, or dark blue
// with white text and a focus frame when selected; the name at the left and
// the 32 x 32 signal icon at the right; 36 pixels high.
#pragma once

#include <QStyledItemDelegate>

namespace corvane::devsettings {

class WifiItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace corvane::devsettings
