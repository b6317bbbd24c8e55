// The overlays of a pane, drawn over the device's picture by a transparent
// child that lets every mouse event through: the red recording dot at the
// picture's top-left corner and the alarm picture in the pane's centre, each
// only while the pane's overlay phase is on.
#pragma once

#include <QImage>
#include <QWidget>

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
    CVideoPaneWnd* pane_;
};

// The alarm picture, made once per process: a red warning sign on a key
// colour; the key (its bottom-left pixel) is transparent when drawn.
const QImage& alarm_picture();

}  // namespace veltro
