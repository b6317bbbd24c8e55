// CSliderCtl: a slider drawn by its subclass (CBarSliderCtl, the seek bar
// with a download mark; CThumbSliderCtl, a wedge). It tells its parent
// what the user did through `scrolled`, synchronously, with the standard
// scroll codes: 2 page towards the minimum, 3 page towards the maximum,
// 4 thumb released, 5 thumb dragged (the position only with 4 and 5).
//
// A zero range or a window narrower than the thumb draws the thumb at the
// start and maps every point to the minimum. GUI thread only.
#pragma once

#include <cstdint>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "veltro/ui/toolbar/control_palette.h"

class QPainter;

namespace veltro::toolbar {

enum ScrollCode : int {
    kScrollPageTowardsMin = 2,
    kScrollPageTowardsMax = 3,
    kScrollThumbReleased = 4,
    kScrollThumbDragged = 5,
};

enum ThumbLook : int { kThumbNormal = 0, kThumbHot = 1, kThumbPressed = 2, kThumbDisabled = 3 };

// The thumb's size and the inset of the channel at each end (half a thumb).
inline constexpr int kThumbWidth = 13;
inline constexpr int kThumbHeight = 12;
inline constexpr int kChannelInset = 6;
inline constexpr int kDefaultPage = 10;

class CSliderCtl : public QWidget {
    Q_OBJECT
public:
    explicit CSliderCtl(QWidget* parent = nullptr, bool vertical = false);

    // Ordered; the position is cut to the new maximum.
    void SetRange(int32_t a, int32_t b);
    void GetRange(int32_t& min, int32_t& max) const {
        min = min_;
        max = max_;
    }
    int32_t Minimum() const { return min_; }
    int32_t Maximum() const { return max_; }
    // Only inside the range.
    void SetPos(int32_t pos);
    int32_t GetPos() const { return pos_; }
    void SetMark(int32_t mark);
    int32_t GetMark() const { return mark_; }
    int32_t Page() const { return page_; }
    bool IsVertical() const { return vertical_; }
    bool IsDragging() const { return dragging_; }

    virtual QRect GetThumbRect() const = 0;
    virtual void DrawThumb(QPainter& painter, int look) = 0;
    virtual void DrawChannel(QPainter& painter) = 0;
    virtual void InvalidateRange(int32_t from, int32_t to) = 0;
    virtual int32_t PointToValue(QPoint point) const = 0;

signals:
    void scrolled(int code, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Where `value` lies along the travel of the thumb (0 .. length - 13),
    // 0 for an empty range or a travel too short for the thumb.
    int OffsetOf(int32_t value, int length) const;
    // The value at `offset` from the channel's start over `length`.
    int32_t ValueAt(int offset, int length) const;
    // The thumb picture of a look, white already transparent.
    const QImage& ThumbPicture(int look) const;

private:
    void PageStep(bool towards_max);
    void OnRepeatTimer();
    void Notify(int code);

    bool vertical_;
    int32_t min_ = 0;
    int32_t max_ = 100;
    int32_t pos_ = 0;
    int32_t page_ = kDefaultPage;
    bool dragging_ = false;
    bool hot_ = false;
    bool repeating_ = false;
    int32_t mark_ = 0;
    QPoint last_point_;
    QTimer repeat_timer_;  // 1345
};

class CBarSliderCtl : public CSliderCtl {
    Q_OBJECT
public:
    using CSliderCtl::CSliderCtl;
    QRect GetThumbRect() const override;
    void DrawThumb(QPainter& painter, int look) override;
    void DrawChannel(QPainter& painter) override;
    void InvalidateRange(int32_t from, int32_t to) override;
    int32_t PointToValue(QPoint point) const override;

private:
    QRect ThumbRectAt(int32_t value) const;
};

class CThumbSliderCtl : public CSliderCtl {
    Q_OBJECT
public:
    explicit CThumbSliderCtl(QWidget* parent = nullptr) : CSliderCtl(parent, false) {}
    QRect GetThumbRect() const override;
    void DrawThumb(QPainter& painter, int look) override;
    void DrawChannel(QPainter& painter) override;
    void InvalidateRange(int32_t from, int32_t to) override;
    int32_t PointToValue(QPoint point) const override;
};

// Colours of the sliders (control_palette.h): the channel, the part already
// fetched, and the position in the accent.
inline constexpr QRgb kChannelRest = palette::kTrack;
inline constexpr QRgb kChannelMark = palette::kLoaded;
inline constexpr QRgb kChannelPosition = palette::kAccent;
inline constexpr QRgb kChannelVertical = palette::kTrack;
inline constexpr QRgb kWedgeFill = palette::kTrack;
inline constexpr QRgb kWedgePosition = palette::kAccent;

}  // namespace veltro::toolbar
