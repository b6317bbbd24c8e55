// A cloud recording's thumbnail item as it is drawn: its size stays on the
// picture and can be read on a light one.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include "corvane/cloud/cloud_thumb_delegate.h"

namespace {

using corvane::cloud::CloudFileEntry;
using corvane::cloud::CloudThumbDelegate;
using corvane::cloud::kThumbItemHeight;
using corvane::cloud::kThumbItemWidth;

TEST(CloudThumb, TheSizeStaysOnAWhitePictureAndCanBeRead) {
    CloudFileEntry entry;
    entry.name = "20261214_000000_0000.mp4";
    entry.size = 1572864;  // "1.50M"
    entry.picture = QImage(258, 107, QImage::Format_RGB32);
    entry.picture.fill(Qt::white);
    entry.picture_loaded = true;
    CloudThumbDelegate delegate(nullptr, [&entry](int) { return &entry; });
    QStandardItemModel model;
    auto* item = new QStandardItem(QString::fromStdString(entry.name));
    item->setData(0, Qt::UserRole);
    model.appendRow(item);

    const QColor back(1, 2, 3);
    QImage image(kThumbItemWidth, kThumbItemHeight, QImage::Format_RGB32);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.palette.setColor(QPalette::Midlight, back);
    image.fill(back);
    {
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    // Right of the picture (it ends at x 262) is the item's own background.
    for (int y = 0; y < 110; ++y)
        for (int x = 263; x < kThumbItemWidth; ++x)
            ASSERT_EQ(QColor(image.pixel(x, y)), back) << "at " << x << "," << y;
    // The picture's lower right corner holds the size: dark and light pixels.
    int dark = 0;
    int light = 0;
    for (int y = 80; y < 110; ++y) {
        for (int x = 190; x < 263; ++x) {
            const int grey = qGray(image.pixel(x, y));
            dark += grey < 110;
            light += grey > 200;
        }
    }
    EXPECT_GT(dark, 100) << "the size has no backing on a white picture";
    EXPECT_GT(light, 0);
}

}  // namespace
