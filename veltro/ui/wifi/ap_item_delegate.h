// Draws one access point of the Wi-Fi dialog's list: 36 pixels high, dark
// blue with a focus frame when selected, else white; the name at the top
// left, the security name in grey at the bottom (word breaks, ellipsis), and
// the signal icon at the right.
#pragma once

#include <QStyledItemDelegate>

namespace veltro {

// Item roles the dialog fills.
inline constexpr int kApSecurityRole = Qt::UserRole + 1;
inline constexpr int kApSignalRole = Qt::UserRole + 2;
inline constexpr int kApItemHeight = 36;

class ApItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Draws `text` in `rect` aligned to its bottom (or vertically centred):
// when the text needs less height than the rectangle, its top moves down by
// all (bottom) or half (centre) of the free height; text that does not fit
// ends with an ellipsis.
void DrawAlignedText(QPainter& painter, const QRect& rect, const QString& text,
                     Qt::Alignment alignment, bool word_breaks);

}  // namespace veltro
