// Draws one device of the cloud page's list: thumbnail (or the default
// picture), name, serial number and used cloud space in megabytes.
#pragma once

#include <QImage>
#include <QStyledItemDelegate>

namespace corvane::cloud {

class CloudDeviceDelegate : public QStyledItemDelegate {
public:
    explicit CloudDeviceDelegate(QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QImage default_picture_;
    QString used_text_;
};

}  // namespace corvane::cloud
