#include "corvane/devices/device_tile_delegate.h"

#include <algorithm>

#include <QPainter>

#include "corvane/devices/device_link.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/thumbnails.h"
#include "corvane/lang/lang_table.h"
#include "platform/base/paths.h"

namespace corvane::devices {

namespace {

QImage Picture(const char* name) {
    QImage image = ReadThumbnail(platform::paths::from_windows(std::string(".\\PIC\\") + name));
    if (image.isNull())
        image = ReadThumbnail(platform::paths::resource(std::string("PIC\\") + name));
    return image;
}

// Where the parts of a tile go, from its top left.
constexpr QRect kThumbnailArea(5, 5, 258, 110);
constexpr QRect kNameBar(5, 101, 258, 30);
constexpr QPoint kNameAt(10, 103);
constexpr QPoint kSerialAt(10, 117);
constexpr QRect kStatusIcon(243, 10, 15, 15);
constexpr QPoint kStatusTextAt(200, 116);

}  // namespace

TilePictures TilePictures::Load() {
    return TilePictures{Picture("33.jpg"), Picture("22.jpg"), Picture("11.jpg"),
                        Picture("BKColor.jpg"), DefaultThumbnail()};
}

DeviceTileDelegate::DeviceTileDelegate(TilePictures pictures, QObject* parent)
    : QStyledItemDelegate(parent), pictures_(std::move(pictures)) {}

QSize DeviceTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {kTileWidth, kTileHeight};
}

void DeviceTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto* model = qobject_cast<const DeviceListModel*>(index.model());
    const account::RemoteInfo* r = model ? model->RecordAt(index.row()) : nullptr;
    if (!r) return;
    const bool mismatch = index.data(DeviceListModel::kSubnetMismatchRole).toBool();
    painter->save();
    const QRect cell(option.rect.topLeft(), QSize(kTileWidth, kTileHeight));
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(cell, selected ? kTileSelected : kTileUnselected);
    const QPoint o = cell.topLeft();

    const QImage& thumb =
        (r->ThumbLoaded && !r->Thumbnail.isNull()) ? r->Thumbnail : pictures_.default_thumbnail;
    if (!thumb.isNull()) painter->drawImage(kThumbnailArea.translated(o), thumb);
    if (!pictures_.name_bar.isNull())
        painter->drawImage(kNameBar.translated(o), pictures_.name_bar);

    painter->setPen(Qt::white);
    QFont bold = option.font;
    bold.setWeight(QFont::Bold);
    const int text_width = kTileWidth - kNameAt.x() - 10;
    painter->setFont(bold);
    painter->drawText(QRect(o + kNameAt, QSize(text_width, 14)), Qt::AlignLeft | Qt::AlignTop,
                      QString::fromStdString(r->RemoteName));
    painter->setFont(option.font);
    painter->drawText(QRect(o + kSerialAt, QSize(text_width, 14)), Qt::AlignLeft | Qt::AlignTop,
                      QString::fromStdString(r->SN));

    const QImage* icon = &pictures_.unreachable;
    QString status;
    if (r->State == account::kStateUntested) {
        icon = &pictures_.reachable;
        status = lang::GetLangText("LeftFrameDlg.Loading");
    } else if (IsReachable(r->State)) {
        icon = &pictures_.reachable;
    } else if (r->State == account::kStateFactoryPassword) {
        icon = &pictures_.factory_password;
    } else if (r->State != 7 && r->State != 105 && mismatch) {
        status = lang::GetLangText("Down.InternerError");
    }
    if (!icon->isNull()) painter->drawImage(kStatusIcon.translated(o), *icon);
    if (!status.isEmpty()) {
        // Short texts start at their place; a longer one (English) grows to
        // the left so it ends inside the name bar instead of past the tile.
        const int right = kNameBar.right() - 4;
        const int room = right - kSerialAt.x() - 60;
        const QString shown = painter->fontMetrics().elidedText(status, Qt::ElideRight, room);
        const int width = painter->fontMetrics().horizontalAdvance(shown);
        const int left = std::min(kStatusTextAt.x(), right - width);
        painter->drawText(QRect(o + QPoint(left, kStatusTextAt.y()), QSize(right - left + 1, 14)),
                          Qt::AlignLeft | Qt::AlignTop, shown);
    }
    if (selected && (option.state & QStyle::State_HasFocus)) {
        QPen pen(Qt::white, 1, Qt::DotLine);
        painter->setPen(pen);
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

}  // namespace corvane::devices
