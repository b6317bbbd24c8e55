#include "corvane/cloud/cloud_device_delegate.h"

#include <QPainter>

#include "corvane/account/device_tables.h"
#include "corvane/cloud/cloud_page.h"
#include "corvane/cloud/cloud_thumb_delegate.h"
#include "corvane/controls/skin_image.h"
#include "corvane/lang/lang_table.h"
#include "platform/base/paths.h"

namespace corvane::cloud {

CloudDeviceDelegate::CloudDeviceDelegate(QObject* parent)
    : QStyledItemDelegate(parent), used_text_(lang::GetLangText("RIGHTTOP.USED")) {
    default_picture_ = controls::LoadImageFile(platform::paths::from_windows(".\\PIC\\play.jpg"));
    if (default_picture_.isNull())
        default_picture_ = controls::LoadImageFile(platform::paths::resource("PIC\\play.jpg"));
}

QSize CloudDeviceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kDeviceItemHeight};
}

void CloudDeviceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    const QPalette& palette = option.palette;
    painter->fillRect(r, selected ? palette.highlight() : palette.base());
    const QColor ink = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const account::RemoteInfo* record = account::g_remoteInfos.at(index.data(Qt::UserRole).toInt());
    const QRect picture(r.x() + 5, r.y() + 5, 100, 60);
    if (record && record->ThumbLoaded && !record->Thumbnail.isNull()) {
        painter->drawImage(picture, record->Thumbnail);
    } else if (!default_picture_.isNull()) {
        painter->drawImage(picture, default_picture_);
    }
    painter->setPen(ink);
    const int text_width = std::max(r.width() - 115, 0);
    if (record) {
        const QFontMetrics metrics = painter->fontMetrics();
        painter->drawText(QRect(r.x() + 111, r.y() + 6, text_width, 16), Qt::AlignLeft,
                          metrics.elidedText(QString::fromStdString(record->RemoteName),
                                             Qt::ElideRight, text_width));
        painter->drawText(
            QRect(r.x() + 111, r.y() + 22, text_width, 16), Qt::AlignLeft,
            metrics.elidedText(QString::fromStdString(record->SN), Qt::ElideRight, text_width));
        painter->drawText(QRect(r.x() + 111, r.y() + 38, 42, 16), Qt::AlignLeft, used_text_);
        painter->drawText(QRect(r.x() + 153, r.y() + 38, std::max(r.width() - 157, 0), 16),
                          Qt::AlignLeft, MegabytesText(record->UsedCloudSpace));
    }
    if (selected) {
        painter->setPen(QPen(ink, 1, Qt::DotLine));
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

}  // namespace corvane::cloud
