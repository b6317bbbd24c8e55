// The overlays of a pane, drawn over the device's picture by a transparent
// child that lets every mouse event through: the red recording dot at the
// picture's top-left corner and the alarm picture in the pane's centre, each
// only while the pane's overlay phase is on; and, while the decoder cannot
// show the pane's stream, a notice saying so in the pane's centre (on a
// dark plate, readable over any picture).
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class QPainter;

namespace veltro {

class CVideoPaneWnd;

inline constexpr QRgb kRecordingDotColour = 0xFFE5393Bu;  // RGB(229, 57, 59)
// The alarm picture's sign.
inline constexpr QRgb kAlarmSignColour = 0xFFF5A623u;  // RGB(245, 166, 35)

class PaneOverlay final : public QWidget {
public:
    explicit PaneOverlay(CVideoPaneWnd* pane);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintNotice(QPainter& painter, const QString& text);

    CVideoPaneWnd* pane_;
};

// The alarm picture, made once per process: a red warning sign on a key
// colour; the key (its bottom-left pixel) is transparent when drawn.
const QImage& alarm_picture();

// A colour for text on `background` with a contrast of at least 4.5:1:
// a muted grey where one reaches it, else white or black.
QColor readable_text_on(const QColor& background);
// The contrast ratio of two colours (1 to 21).
double contrast_ratio(const QColor& a, const QColor& b);

}  // namespace veltro
