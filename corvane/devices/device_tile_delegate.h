// Paints one device tile: the thumbnail, the name bar with the device's
// name and serial number, and its status icon and text.
#pragma once

#include <QFont>
#include <QImage>
#include <QStyledItemDelegate>

namespace corvane::devices {

// One tile's cell.
inline constexpr int kTileWidth = 269;
inline constexpr int kTileHeight = 130;

inline const QColor kTileSelected(50, 108, 194);
inline const QColor kTileUnselected(191, 219, 216);
inline const QColor kListBackground(206, 227, 225);

// The status pictures, each from the data folder's PIC, else the resources.
struct TilePictures {
    QImage factory_password;   // 33.jpg
    QImage unreachable;        // 22.jpg
    QImage reachable;          // 11.jpg
    QImage name_bar;           // BKColor.jpg
    QImage default_thumbnail;  // default.jpg
    static TilePictures Load();
};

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
