/*
 * Paints a row of the device list straight from the account's device table. An item carries only a
 * record index under Qt::UserRole; paint looks the record up anew each time, so a changed name,
 * size or thumbnail shows at the next repaint without touching the item. The constructor prepares
 * what the rows share, the caption and the fallback picture, and paint only reads them.
 */
#include "corvane/cloud/cloud_device_delegate.h"

#include <QPainter>

#include "corvane/account/device_tables.h"
#include "corvane/cloud/cloud_page.h"
#include "corvane/controls/skin_image.h"
#include "corvane/lang/lang_table.h"
#include "corvane/lang/size_text.h"
#include "platform/base/paths.h"

namespace corvane::cloud {

CloudDeviceDelegate::CloudDeviceDelegate(QObject* parent)
    : QStyledItemDelegate(parent), used_text_(lang::GetLangText("RIGHTTOP.USED")) {
    // The caption and the size share a line: a blank between them unless
    // the caption ends in a full-width colon.
    if (!used_text_.endsWith(QLatin1Char(' ')) && !used_text_.endsWith(QChar(0xFF1A)))
        used_text_ += QLatin1Char(' ');
    // The file under .\PIC goes first; the resource path is tried when that one gives no image.
    // When both fail the picture stays null and paint leaves its place empty.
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
    // With no record at that index the row shows the default picture and no text.
    if (record && record->ThumbLoaded && !record->Thumbnail.isNull()) {
        painter->drawImage(picture, record->Thumbnail);
    } else if (!default_picture_.isNull()) {
        painter->drawImage(picture, default_picture_);
    }
    painter->setPen(ink);
    // The text starts 111 px in and stops 4 px short of the right edge: a row 210 px wide leaves
    // 95 px. A row under 115 px gives 0, not a negative width.
    const int text_width = std::max(r.width() - 115, 0);
    if (record) {
        const QFontMetrics metrics = painter->fontMetrics();
        painter->drawText(QRect(r.x() + 111, r.y() + 6, text_width, 16), Qt::AlignLeft,
                          metrics.elidedText(QString::fromStdString(record->RemoteName),
                                             Qt::ElideRight, text_width));
        painter->drawText(
            QRect(r.x() + 111, r.y() + 22, text_width, 16), Qt::AlignLeft,
            metrics.elidedText(QString::fromStdString(record->SN), Qt::ElideRight, text_width));
        // One line, so a longer size never runs under its caption's place.
        painter->drawText(QRect(r.x() + 111, r.y() + 38, text_width, 16), Qt::AlignLeft,
                          metrics.elidedText(used_text_ + lang::SizeText(record->UsedCloudSpace),
                                             Qt::ElideRight, text_width));
    }
    if (selected) {
        painter->setPen(QPen(ink, 1, Qt::DotLine));
        // The outline would fall one pixel outside the row on the right and bottom, so the
        // rectangle is shrunk by one.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

}  // namespace corvane::cloud
