/*
 * Paints a strip item in layers: background, picture, caption bar, name, size label, then the
 * selection frame, so each later layer may cover an earlier one. The item's Qt::UserRole number
 * goes through entry_of_ to find the entry; with a null entry the default picture and the name are
 * still drawn, but no size. Both skin pictures are loaded once, in the constructor, and a null one
 * is skipped when painting. The coordinates in paint are fixed for the size that sizeHint gives.
 */
#include "corvane/cloud/cloud_thumb_delegate.h"

#include <QPainter>

#include "corvane/controls/skin_image.h"
#include "corvane/lang/size_text.h"
#include "platform/base/paths.h"

namespace corvane::cloud {

namespace {

// Returns a null image when neither place has a readable picture; callers have to test for that.
QImage LoadPicture(const char* relative) {
    // The data folder's copy first (a person may replace it), else the
    // program's own.
    QImage image = controls::LoadImageFile(platform::paths::from_windows(relative));
    if (image.isNull()) image = controls::LoadImageFile(platform::paths::resource(relative));
    return image;
}

}  // namespace

CloudThumbDelegate::CloudThumbDelegate(QObject* parent,
                                       std::function<const CloudFileEntry*(int)> entry_of)
    : QStyledItemDelegate(parent),
      entry_of_(std::move(entry_of)),
      caption_bar_(LoadPicture("PIC\\BKColor.jpg")),
      default_picture_(LoadPicture("PIC\\play.jpg")) {}

QSize CloudThumbDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {kThumbItemWidth, kThumbItemHeight};
}

void CloudThumbDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    // The view uses the same painter for its other items, so the pen changes below must be undone
    // by the restore at the end.
    painter->save();
    painter->fillRect(r, selected ? option.palette.highlight() : option.palette.midlight());
    const CloudFileEntry* entry = entry_of_(index.data(Qt::UserRole).toInt());
    const QRect picture_rect(r.x() + 5, r.y() + 5, 258, 107);
    if (entry && entry->picture_loaded && !entry->picture.isNull()) {
        painter->drawImage(picture_rect, entry->picture);
    } else if (!default_picture_.isNull()) {
        painter->drawImage(picture_rect, default_picture_);
    }
    // The bar covers rows 110 to 134, which ends exactly at kThumbItemHeight (135) and hides the
    // picture's last two rows, 110 and 111.
    const QRect caption(r.x() + 5, r.y() + 110, 258, 25);
    if (!caption_bar_.isNull()) painter->drawImage(caption, caption_bar_);
    painter->setPen(Qt::white);
    const QString name = index.data(Qt::DisplayRole).toString();
    // The name gets 208 pixels; a longer one loses its middle, so its beginning and its ending
    // stay readable.
    painter->drawText(QRect(r.x() + 7, r.y() + 111, 258 - 50, 22), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(name, Qt::ElideMiddle, 258 - 50));
    if (entry) {
        // The size sits on the picture's corner, on a dark backing so that a
        // light picture does not swallow it, wholly inside the picture.
        const QString size = lang::SizeText(entry->size);
        const QFontMetrics metrics = painter->fontMetrics();
        QRect place(0, 0, metrics.horizontalAdvance(size) + 6, metrics.height());
        // For an item at (0, 0) the picture's last pixel is (262, 111), so the label ends at (260,
        // 109), one row above the caption bar.
        place.moveBottomRight(picture_rect.bottomRight() - QPoint(2, 2));
        painter->fillRect(place, QColor(0, 0, 0, 160));
        painter->drawText(place, Qt::AlignCenter, size);
    }
    if (selected) {
        painter->setPen(QPen(Qt::white, 1, Qt::DotLine));
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, hence
        // the -1 to stay inside the item.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

}  // namespace corvane::cloud
