// The pan-tilt pad of the tool strip: a background picture with five zones,
// each drawn from its own picture (normal, hovered, pressed). A press in a
// zone sends its command (3024 + zone); a release sends 3029 ("stop") for
// zones 0 to 3, nothing for zone 4. Where zones overlap the lower-numbered
// zone wins.
//
// Pictures: "roundCtrl\PTZOperate.bmp" and "roundCtrl\<n>.bmp",
// "<n>_hv.bmp", "<n>_dn.bmp" in the language's image folder.
//
// Given less room than its pictures need, the pad draws them scaled down to
// fit (never up) and scales the pointer back, so the zones keep their
// places on the pictures.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>

namespace corvane::controls {

inline constexpr int kRoundZoneCount = 5;
inline constexpr int kRoundFirstCommand = 3024;
inline constexpr int kRoundStopCommand = 3029;
inline constexpr int kRoundNoZone = -1;

// The zones in client pixels (left, top, right, bottom as rectangles whose
// right and bottom edges are outside).
const std::array<QRect, kRoundZoneCount>& RoundZones();
// The zone under `point`, or kRoundNoZone.
int RoundZoneAt(QPoint point);

class CRoundButtonCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CRoundButtonCtrl(QWidget* parent = nullptr);

    int PressedZone() const { return pressed_; }
    int HoveredZone() const { return hovered_; }

    QSize sizeHint() const override;
    // The size the pictures are drawn at, and the factor they are scaled by.
    QSize PictureSize() const;
    double Scale() const { return scale_; }

signals:
    // The command of a zone (3024 to 3028) or the stop (3029).
    void Command(int command_id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ZoneImages {
        QImage normal, hovered, pressed;
    };
    QImage background_;
    std::array<ZoneImages, kRoundZoneCount> zones_;
    int pressed_ = kRoundNoZone;
    int hovered_ = kRoundNoZone;
    double scale_ = 1.0;

    // The zone under a point in the widget's pixels.
    int ZoneAt(QPointF point) const;
};

}  // namespace corvane::controls
