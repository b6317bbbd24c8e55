// Draws one thumbnail item of the cloud recordings strip: the thumbnail
// (or the default picture), the caption bar with the name, and the size.
#pragma once

#include <QImage>
#include <QStyledItemDelegate>
#include <functional>

#include "corvane/cloud/cloud_files.h"

namespace corvane::cloud {

inline constexpr int kThumbItemWidth = 269;
inline constexpr int kThumbItemHeight = 135;

class CloudThumbDelegate : public QStyledItemDelegate {
public:
    // `entry_of` gives the entry of an item's data (its entry index), or
    // null.
    CloudThumbDelegate(QObject* parent, std::function<const CloudFileEntry*(int)> entry_of);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<const CloudFileEntry*(int)> entry_of_;
    QImage caption_bar_;
    QImage default_picture_;
};

}  // namespace corvane::cloud
