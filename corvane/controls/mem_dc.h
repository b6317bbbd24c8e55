// An off-screen drawing surface over a painter's area: drawing goes to a
// picture of the area's size, with the area's top-left as the origin
// (coordinates stay those of the target), and the picture is copied to the
// target when the surface goes. The picture starts from the target's own
// pixels when asked and the target is a picture, else it is filled with the
// background colour. A printer is drawn on directly.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <memory>

namespace corvane::controls {

class CMemDC2 {
public:
    // `area` empty: the target's whole device.
    explicit CMemDC2(QPainter& target, QRect area = {}, bool start_from_target = false,
                     const QColor& background = Qt::white);
    ~CMemDC2();
    CMemDC2(const CMemDC2&) = delete;
    CMemDC2& operator=(const CMemDC2&) = delete;

    QPainter& painter() { return offscreen_ ? *offscreen_painter_ : target_; }
    QPainter* operator->() { return &painter(); }
    bool Offscreen() const { return offscreen_; }
    QRect Area() const { return area_; }

private:
    QPainter& target_;
    QRect area_;
    bool offscreen_ = false;
    QImage picture_;
    std::unique_ptr<QPainter> offscreen_painter_;
};

}  // namespace corvane::controls
