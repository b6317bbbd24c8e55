// Paints one device tile: the thumbnail, the name bar with the device's
// name and serial number, and its status icon and text.
#pragma once

#include <QFont>
#include <QImage>
#include <QStyledItemDelegate>

#include "corvane/controls/look_colours.h"

namespace corvane::devices {

// One tile's cell.
inline constexpr int kTileWidth = 269;
inline constexpr int kTileHeight = 130;

inline constexpr QColor kTileSelected = controls::look::kAccent;
inline constexpr QColor kTileUnselected = controls::look::kSunken;
inline constexpr QColor kListBackground = controls::look::kWindow;

// The status pictures, each from the data folder's PIC, else the resources.
// The dot follows the state the tile says in words: on line, off line (or
// in another subnet), a new password needed, still being tested.
struct TilePictures {
    QImage factory_password;   // 33.jpg
    QImage unreachable;        // 22.jpg
    QImage reachable;          // 11.jpg
    QImage testing;            // 44.jpg
    QImage name_bar;           // BKColor.jpg
    QImage default_thumbnail;  // default.jpg
    static TilePictures Load();
};

// The picture of the dot for a link state.
const QImage& StateDot(const TilePictures& pictures, int32_t state);

class DeviceTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DeviceTileDelegate(TilePictures pictures, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void SetDefaultThumbnail(QImage image) { pictures_.default_thumbnail = std::move(image); }

private:
    TilePictures pictures_;
};

}  // namespace corvane::devices
