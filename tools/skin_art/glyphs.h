// The client's pictograms, drawn with strokes so they scale to any button.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace skin_art {

enum class Glyph {
    kNone,
    kFullScreen,
    kGear,
    kZoomIn,
    kZoomOut,
    kFocusNear,
    kFocusFar,
    kIrisOpen,
    kIrisClose,
    kPanTilt,
    kPlus,
    kMinus,
    kClose,
    kCheck,
    kArrowLeft,
    kArrowRight,
    kArrowUp,
    kArrowDown,
    kRefresh,
    kCamera,
    kVideo,
    kPhoto,
    kGrid4,
    kGrid9,
    kGrid16,
    kSingle,
    kTrash,
    kInfo,
    kHome,
    kCloud,
    kBell,
    kMessage,
    kClock,
    kPower,
    kWifi,
    kNetwork,
    kImage,
    kCalendar,
    kDisk,
    kMail,
    kList,
    kShield,
    kSliders,
    kSun,
    kContrast,
    kDrop,
    kPalette,
    kPlay,
    kDot,
    kUser,
    kLock,
    kTriangleRight,
};

// Draws `glyph` centred in `box` with strokes of `color`.
void DrawGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color);

}  // namespace skin_art
