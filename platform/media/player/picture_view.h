// The player's picture: the newest picture, already converted to the size
// it is shown at, centred on black (the video's own letterbox), and a
// message over it when there is one, which is also the picture's accessible
// description. It tells its size in pixels, so the media thread makes
// pictures of that size.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace platform::media {

class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent);

    void SetPicture(QImage picture);
    const QImage& picture() const { return picture_; }
    void SetMessage(const QString& text);
    const QString& message() const { return message_; }
    // The size in device pixels.
    QSize PixelSize() const;

signals:
    void pixelSizeChanged(QSize pixels);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage picture_;
    QString message_;
};

}  // namespace platform::media
