/*
 * Shows a table of media files as rows with pictures. The model keeps three vectors of equal
 * length, indexed by row: the texts, the thumbnails, and a flag for whether a thumbnail came. The
 * delegate reads the model by row number, not through item roles, and painting a row with its flag
 * unset sends a request through the model's callback. The answer comes back through SetThumbnail,
 * whose dataChanged signal gets the row painted again.
 */
#include "corvane/recordings/media_list.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>

#include "corvane/controls/plain_text.h"
#include "corvane/lang/lang_table.h"
#include "corvane/recordings/name_lines.h"

namespace corvane::recordings {

MediaListModel::MediaListModel(QObject* parent) : QAbstractListModel(parent) {}

int MediaListModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root, an invalid parent, has rows; an item of a flat list has no
    // children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant MediaListModel::data(const QModelIndex& index, int role) const {
    const MediaRow* row = Row(index.row());
    if (row == nullptr) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row->name;
        case Qt::ToolTipRole:
            return controls::PlainToolTip(row->path);
        default:
            return {};
    }
}

void MediaListModel::Replace(std::vector<MediaRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    // Both vectors take the new length along with the rows, because SetThumbnail checks its index
    // against rows_ alone before it writes to them.
    thumbnails_.assign(rows_.size(), QImage());
    known_.assign(rows_.size(), 0);
    endResetModel();
}

void MediaListModel::SetThumbnail(int row, const QImage& image) {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
    thumbnails_[row] = image;
    // Set for a null image too: such a row counts as answered, so painting stops asking for it and
    // leaves the space blank.
    known_[row] = 1;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::DecorationRole});
}

// The pointer leads into rows_ and holds only until the next Replace. A row out of range, such as
// the -1 of an invalid index, gives null.
const MediaRow* MediaListModel::Row(int row) const {
    return row >= 0 && static_cast<size_t>(row) < rows_.size() ? &rows_[row] : nullptr;
}

const QImage& MediaListModel::Thumbnail(int row) const {
    static const QImage kNone;
    return row >= 0 && static_cast<size_t>(row) < thumbnails_.size() ? thumbnails_[row] : kNone;
}

bool MediaListModel::ThumbnailKnown(int row) const {
    return row >= 0 && static_cast<size_t>(row) < known_.size() && known_[row] != 0;
}

MediaListDelegate::MediaListDelegate(const MediaListModel* model, QImage badge, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), badge_(std::move(badge)) {}

QSize MediaListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kListItemHeight};
}

void MediaListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const MediaRow* row = model_->Row(index.row());
    if (row == nullptr) return;
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    const QPalette& palette = option.palette;
    painter->fillRect(r, selected ? palette.highlight() : palette.base());
    const QColor ink = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (selected) {
        painter->setPen(QPen(ink, 1, Qt::DotLine));
        // A one pixel outline reaches one pixel past the rectangle's width and height, so it is
        // drawn one smaller to stay inside the row.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (!model_->ThumbnailKnown(index.row())) model_->Want(index.row());
    const QImage& thumb = model_->Thumbnail(index.row());
    const QRect thumb_rect(r.left() + kThumbLeft, r.top() + kThumbTop, kThumbWidth, kThumbHeight);
    if (!thumb.isNull()) painter->drawImage(thumb_rect, thumb);
    // Replaces the dotted pen that the frame of a selected row leaves behind.
    painter->setPen(ink);
    const QRect text_area = QRect(QPoint(r.left() + kTextLeft, r.top()), r.bottomRight())
                                .adjusted(0, 0, -kTextRightMargin, 0);
    const int line = painter->fontMetrics().height();
    const QRect first(text_area.left(), r.top() + kDeviceLineTop, text_area.width(), line);
    painter->drawText(first, Qt::AlignRight | Qt::AlignTop, row->size);
    // The size keeps its full width and the device gets what is left: in a line of 200 pixels with
    // a size of 50, the device is cut at 200 - 50 - 4 = 146.
    const int size_width = painter->fontMetrics().horizontalAdvance(row->size);
    painter->drawText(
        first.adjusted(0, 0, -size_width - kTextRightMargin, 0), Qt::AlignLeft | Qt::AlignTop,
        painter->fontMetrics().elidedText(row->device, Qt::ElideRight,
                                          first.width() - size_width - kTextRightMargin));
    const int name_top = r.top() + kNameLineTop;
    // r.bottom() is the last pixel inside the row, hence the + 1. In a 70 pixel row with 16 pixel
    // lines, (70 - 21) / 16 gives 3 lines; a font too tall for the space still gets one.
    const int lines_room = std::max(1, (r.bottom() + 1 - name_top) / line);
    int y = name_top;
    for (const QString& text :
         NameLines(row->name, painter->fontMetrics(), text_area.width(), lines_room)) {
        painter->drawText(QRect(text_area.left(), y, text_area.width(), line),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        y += line;
    }
    // Drawn after the thumbnail, which it overlaps and would otherwise be hidden by.
    if (!badge_.isNull())
        painter->drawImage(
            QRect(r.left() + kBadgeLeft, r.top() + kBadgeTop, kBadgeSize, kBadgeSize), badge_);
    painter->restore();
}

QString CountText(std::string_view key, int count) {
    const QString text = lang::GetLangText(key);
    return text.contains(QLatin1String("%1")) ? text.arg(count)
                                              : text + QLatin1Char(' ') + QString::number(count);
}

void NameListParts(QAbstractItemView* view, const QString& name) {
    view->setAccessibleName(name);
    view->verticalScrollBar()->setAccessibleName(name);
    view->horizontalScrollBar()->setAccessibleName(name);
    if (auto* tree = qobject_cast<QTreeView*>(view)) tree->header()->setAccessibleName(name);
}

MediaListView::MediaListView(MediaListModel* model, QImage badge, QWidget* parent)
    : QListView(parent) {
    setModel(model);
    // The view does not own a delegate it is given; the parent passed here deletes it.
    setItemDelegate(new MediaListDelegate(model, std::move(badge), this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

std::vector<int> MediaListView::SelectedRowsDescending() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // Reverse iterators sort the highest first and bring equal rows together, as std::unique
    // needs: 2, 5, 2 becomes 5, 2, 2 and then 5, 2.
    std::sort(rows.rbegin(), rows.rend());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace corvane::recordings
