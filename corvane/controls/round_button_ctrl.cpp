/*
 * Turns pointer events over a pad of five zones into commands and draws each zone's state. Zones
 * and pictures stay in unscaled picture coordinates: resizeEvent works out the scale, painting
 * multiplies by it and ZoneAt divides the pointer by it, so drawing and hit testing agree. The
 * mouse handlers share the pressed and hovered zones, from which painting picks each picture. A
 * release or leave sends the stop only while one of zones 0 to 3 is marked pressed.
 */
#include "corvane/controls/round_button_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string>

#include "corvane/controls/skin_image.h"

namespace corvane::controls {

const std::array<QRect, kRoundZoneCount>& RoundZones() {
    // Left, top, right, bottom; the right and bottom edges are outside.
    static const std::array<QRect, kRoundZoneCount> zones = {
        QRect(QPoint(8, 0), QPoint(41, 33)),   QRect(QPoint(167, 0), QPoint(200, 33)),
        QRect(QPoint(47, 0), QPoint(78, 28)),  QRect(QPoint(126, 0), QPoint(167, 25)),
        QRect(QPoint(87, 0), QPoint(128, 33)),
    };
    return zones;
}

// The first match in order wins, which settles overlaps: (127, 10) lies in both zone 3 and zone 4
// and gives 3.
int RoundZoneAt(QPoint point) {
    const auto& zones = RoundZones();
    for (int zone = 0; zone < kRoundZoneCount; ++zone) {
        if (zones[zone].contains(point)) return zone;
    }
    return kRoundNoZone;
}

CRoundButtonCtrl::CRoundButtonCtrl(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves arrive only while a button is held and no zone would light up under
    // a free pointer.
    setMouseTracking(true);
    background_ = LoadSkinImage("\\roundCtrl\\PTZOperate.bmp");
    for (int zone = 0; zone < kRoundZoneCount; ++zone) {
        const std::string base = "\\roundCtrl\\" + std::to_string(zone);
        zones_[zone] = {LoadSkinImage(base + ".bmp"), LoadSkinImage(base + "_hv.bmp"),
                        LoadSkinImage(base + "_dn.bmp")};
    }
    if (!background_.isNull()) resize(background_.size());
}

QSize CRoundButtonCtrl::sizeHint() const {
    if (!background_.isNull()) return background_.size();
    return {RoundZones()[1].right() + 1, RoundZones()[0].bottom() + 1};
}

QSize CRoundButtonCtrl::PictureSize() const {
    const QSize natural = sizeHint();
    return {static_cast<int>(std::floor(natural.width() * scale_)),
            static_cast<int>(std::floor(natural.height() * scale_))};
}

void CRoundButtonCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize natural = sizeHint();
    scale_ = 1.0;
    if (natural.width() > 0 && natural.height() > 0) {
        // The tighter side decides and 1.0 caps it: a 200 by 40 picture in 100 by 40 pixels gets
        // 0.5.
        scale_ = std::min({1.0, static_cast<double>(width()) / natural.width(),
                           static_cast<double>(height()) / natural.height()});
    }
    update();
}

int CRoundButtonCtrl::ZoneAt(QPointF point) const {
    // A widget with no width or height has scale 0, which must not divide the pointer.
    if (scale_ <= 0) return kRoundNoZone;
    const QPointF natural = point / scale_;
    // Flooring keeps a point just above or left of the pad outside: -0.5 becomes -1, where a cast
    // alone would give 0 and could hit a zone.
    return RoundZoneAt(QPoint(static_cast<int>(std::floor(natural.x())),
                              static_cast<int>(std::floor(natural.y()))));
}

void CRoundButtonCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (scale_ < 1.0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(scale_, scale_);
    }
    if (!background_.isNull()) painter.drawImage(QPoint(0, 0), background_);
    for (int zone = 0; zone < kRoundZoneCount; ++zone) {
        const ZoneImages& images = zones_[zone];
        // The pressed picture wins over the hovered one when a zone is both.
        const QImage& image = zone == pressed_   ? images.pressed
                              : zone == hovered_ ? images.hovered
                                                 : images.normal;
        if (!image.isNull()) painter.drawImage(RoundZones()[zone].topLeft(), image);
    }
}

void CRoundButtonCtrl::mouseMoveEvent(QMouseEvent* event) {
    const int zone = ZoneAt(event->position());
    if (zone == kRoundNoZone) pressed_ = kRoundNoZone;
    if (zone != hovered_) {
        hovered_ = zone;
        update();
    }
}

void CRoundButtonCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A press whose release never came (the pointer left with the button
    // down) sends its command once more before the new one.
    if (pressed_ != kRoundNoZone) {
        const int previous = pressed_;
        pressed_ = kRoundNoZone;
        emit Command(kRoundFirstCommand + previous);
    }
    const int zone = ZoneAt(event->position());
    if (zone == kRoundNoZone) {
        hovered_ = kRoundNoZone;
    } else {
        pressed_ = zone;
        emit Command(kRoundFirstCommand + zone);
    }
    update();
}

// Qt delivers the second press of a quick pair as a double click, and it must send its command
// like the first.
void CRoundButtonCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void CRoundButtonCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int released = pressed_;
    pressed_ = kRoundNoZone;
    hovered_ = ZoneAt(event->position());
    // Zone 4 and no zone (-1) both fall outside the range and send nothing.
    if (released >= 0 && released <= 3) emit Command(kRoundStopCommand);
    update();
}

void CRoundButtonCtrl::leaveEvent(QEvent* event) {
    hovered_ = kRoundNoZone;
    // A camera turning for a pressed zone must not go on turning once the
    // pointer has gone.
    const int released = pressed_;
    // Clearing the zone here keeps a later release from sending a second stop.
    pressed_ = kRoundNoZone;
    if (released >= 0 && released <= 3) emit Command(kRoundStopCommand);
    update();
    QWidget::leaveEvent(event);
}

}  // namespace corvane::controls
