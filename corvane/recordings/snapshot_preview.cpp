#include "corvane/recordings/snapshot_preview.h"

#include <QMouseEvent>
#include <QPainter>

namespace corvane::recordings {

SnapshotPreview::SnapshotPreview(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

void SnapshotPreview::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void SnapshotPreview::ShowFit() {
    mode_ = PreviewMode::kFit;
    update();
}

bool SnapshotPreview::ShowNatural() {
    if (picture_.isNull() || width() <= picture_.width()) return false;
    mode_ = PreviewMode::kNatural;
    update();
    return true;
}

QRect SnapshotPreview::PictureRect() const {
    if (picture_.isNull()) return {};
    if (mode_ == PreviewMode::kFit) return rect();
    QRect place(QPoint(0, 0), picture_.size());
    place.moveCenter(rect().center());
    return place;
}

void SnapshotPreview::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, mode_ == PreviewMode::kFit);
    painter.drawImage(PictureRect(), picture_);
}

void SnapshotPreview::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit DoubleClicked();
    QFrame::mouseDoubleClickEvent(event);
}

}  // namespace corvane::recordings
