// A horizontal track bar drawn from pictures: a channel (and optionally an
// "active" channel for the part left of the thumb) and a thumb (and an active
// thumb shown while dragging), the thumb's top-left pixel colour transparent.
//
// Geometry, with w the control width, t the thumb width and margins l, r:
//   thumb centre = l + trunc((w - r - t - l) * (pos - min) / (max - min)) + t / 2
//   position     = trunc(min + (x - t / 2 - l) / (w - r - l - t) * (max - min))
//
// Signals: `Moving` while the thumb is dragged to a new position, `Moved`
// when the mouse button is released and after every key (even one that
// leaves the position where it was). Each carries the control's id and the
// position.
#pragma once

#include <QImage>
#include <QWidget>

namespace corvane::controls {

// The program bitmaps of the client's one slider look.
inline constexpr int kSliderChannelBitmap = 401;
inline constexpr int kSliderActiveChannelBitmap = 402;
inline constexpr int kSliderThumbBitmap = 403;
inline constexpr int kSliderActiveThumbBitmap = 404;

class CBitmapSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMax = 100;
    static constexpr int kDefaultPage = 20;

    explicit CBitmapSlider(QWidget* parent = nullptr, int control_id = 0);

    // Program bitmaps by number; false (and nothing kept) when either is
    // missing.
    bool SetChannelBitmaps(int channel_id, int active_channel_id);
    bool SetThumbBitmaps(int thumb_id, int active_thumb_id);
    // The same with pictures (a null active picture: none).
    bool SetChannelImages(const QImage& channel, const QImage& active_channel);
    bool SetThumbImages(const QImage& thumb, const QImage& active_thumb);

    void SetRange(int minimum, int maximum);
    void SetPos(int position);
    int GetPos() const { return position_; }
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    void SetPageSize(int page) { page_ = page; }
    void SetMargins(int left, int top, int right, int bottom);
    void ShowFocusRect(bool on);
    int ControlId() const { return control_id_; }
    bool Dragging() const { return dragging_; }

    int PosToPixel(int position) const;
    int PixelToPos(int x) const;
    QSize ThumbSize() const { return thumb_.size(); }

    QSize sizeHint() const override;

signals:
    void Moving(int control_id, int position);
    void Moved(int control_id, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void DragTo(int pointer_x);
    void UpdateAccessibleValue();

    int control_id_;
    int minimum_ = 0;
    int maximum_ = kDefaultMax;
    int position_ = 0;
    int page_ = kDefaultPage;
    int margin_left_ = 0, margin_top_ = 0, margin_right_ = 0, margin_bottom_ = 0;
    int drag_offset_ = 0;
    bool dragging_ = false;
    bool show_focus_rect_ = true;
    QImage channel_, active_channel_, thumb_, active_thumb_;
};

}  // namespace corvane::controls
