// The snapshot browser's preview: the chosen picture stretched to the frame
// (fit, the mode at start) or at its own size centred in it (natural, only
// for a picture narrower than the frame). The picture is repainted whenever
// the frame is, so nothing of an earlier, larger preview stays. Without a
// picture it shows a picture sign and a line saying how to get one.
#pragma once

#include <QFrame>
#include <QImage>

namespace corvane::recordings {

enum class PreviewMode { kFit, kNatural };

class SnapshotPreview : public QFrame {
    Q_OBJECT
public:
    explicit SnapshotPreview(QWidget* parent = nullptr);

    // A null image shows the empty look.
    void SetPicture(const QImage& picture);
    // The line the empty look shows.
    void SetEmptyText(const QString& text);
    const QString& EmptyText() const { return empty_text_; }
    const QImage& picture() const { return picture_; }
    void ShowFit();
    // False, and the mode unchanged, when the picture is as wide as the
    // frame or wider (or there is none).
    bool ShowNatural();
    PreviewMode mode() const { return mode_; }
    // Where the picture is drawn now (empty: nothing).
    QRect PictureRect() const;

signals:
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void PaintEmpty(QPainter& painter);

    QImage picture_;
    QString empty_text_;
    PreviewMode mode_ = PreviewMode::kFit;
};

}  // namespace corvane::recordings
