/*
 * Draws a device's row of the list model as one tile of fixed size and picks the dot that goes
 * with its link state. The pictures are loaded once into a set that the delegate keeps, and
 * painting only reads them. Each paint fetches the record behind the row, then draws from back to
 * front: background, thumbnail, name bar, texts, dot and focus frame. Later parts cover earlier
 * ones, so the order of the drawing calls matters.
 */
#include "corvane/devices/device_tile_delegate.h"

#include <algorithm>

#include <QPainter>

#include "corvane/devices/device_link.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/thumbnails.h"
#include "platform/base/paths.h"

namespace corvane::devices {

namespace {

// The copy in the data folder wins over the resource. When neither can be read the result is a
// null image, which painting skips.
QImage Picture(const char* name) {
    QImage image = ReadThumbnail(platform::paths::from_windows(std::string(".\\PIC\\") + name));
    if (image.isNull())
        image = ReadThumbnail(platform::paths::resource(std::string("PIC\\") + name));
    return image;
}

// Where the parts of a tile go, from its top left.
constexpr QRect kThumbnailArea(5, 5, 258, 110);
// Overlaps the thumbnail, which reaches down to y = 114, by 14 rows, so the bar has to be drawn
// after it.
constexpr QRect kNameBar(5, 101, 258, 30);
constexpr QPoint kNameAt(10, 103);
constexpr QPoint kSerialAt(10, 117);
constexpr QRect kStatusIcon(243, 10, 15, 15);
constexpr QPoint kStatusTextAt(200, 116);
// The serial number keeps at least this much of the lower line, and this gap
// to the state's words.
constexpr int kSerialRoom = 60;
constexpr int kStatusGap = 6;

}  // namespace

TilePictures TilePictures::Load() {
    // Filled by position: the order here must match the order of the fields in the struct.
    return TilePictures{Picture("33.jpg"), Picture("22.jpg"),      Picture("11.jpg"),
                        Picture("44.jpg"), Picture("BKColor.jpg"), DefaultThumbnail()};
}

// Returns a reference into `pictures`, so the set must outlive its use. A state that none of the
// tests matches gets the unreachable dot.
const QImage& StateDot(const TilePictures& pictures, int32_t state) {
    if (state == account::kStateUntested) return pictures.testing;
    if (IsReachable(state)) return pictures.reachable;
    if (state == account::kStateFactoryPassword) return pictures.factory_password;
    return pictures.unreachable;
}

DeviceTileDelegate::DeviceTileDelegate(TilePictures pictures, QObject* parent)
    : QStyledItemDelegate(parent), pictures_(std::move(pictures)) {}

QSize DeviceTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {kTileWidth, kTileHeight};
}

void DeviceTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // Null when the view's model is not itself a DeviceListModel, a proxy for example; the tile
    // then stays unpainted.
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

    // The state in words at the right of the name bar's lower line (a
    // longer text grows to the left); the serial number beside it is cut
    // where the words begin.
    const QString status = StateText(r->State, mismatch);
    painter->setFont(option.font);
    // Taken after setFont, since the metrics belong to the font set at that moment.
    const QFontMetrics metrics = painter->fontMetrics();
    const int right = kNameBar.right() - 4;
    const int room = right - kSerialAt.x() - kSerialRoom;
    const QString shown = metrics.elidedText(status, Qt::ElideRight, room);
    // `right` is 258. Words 40 wide start at 200; words 100 wide start at 158, which leaves the
    // serial number 158 - 6 - 10 = 142.
    const int status_left = std::min(kStatusTextAt.x(), right - metrics.horizontalAdvance(shown));
    painter->setPen(Qt::white);
    painter->drawText(
        QRect(o + QPoint(status_left, kStatusTextAt.y()), QSize(right - status_left + 1, 14)),
        Qt::AlignLeft | Qt::AlignTop, shown);
    const int serial_width = status_left - kStatusGap - kSerialAt.x();
    painter->drawText(
        QRect(o + kSerialAt, QSize(serial_width, 14)), Qt::AlignLeft | Qt::AlignTop,
        metrics.elidedText(QString::fromStdString(r->SN), Qt::ElideRight, serial_width));
    QFont bold = option.font;
    bold.setWeight(QFont::Bold);
    // Bold letters are wider, so the name is cut with metrics fetched anew after this call.
    painter->setFont(bold);
    const int name_width = kTileWidth - kNameAt.x() - 10;
    painter->drawText(QRect(o + kNameAt, QSize(name_width, 14)), Qt::AlignLeft | Qt::AlignTop,
                      painter->fontMetrics().elidedText(QString::fromStdString(r->RemoteName),
                                                        Qt::ElideRight, name_width));

    const QImage& icon = StateDot(pictures_, r->State);
    if (!icon.isNull()) painter->drawImage(kStatusIcon.translated(o), icon);
    if (selected && (option.state & QStyle::State_HasFocus)) {
        QPen pen(Qt::white, 1, Qt::DotLine);
        painter->setPen(pen);
        // A one-pixel outline reaches one pixel past the rectangle's width and height; the
        // adjustment keeps it inside the cell.
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

}  // namespace corvane::devices
