// A button, check box or radio button drawn from a bitmap strip of four
// frames (0 normal, 1 hovered, 2 pressed, 3 disabled), with its text beside
// or over it. Check boxes and radio buttons hold two strips side by side:
// unchecked on the left, checked on the right. Magenta is transparent.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

namespace corvane::controls {

// The program bitmap of the check and radio strips.
inline constexpr int kMyButtonBitmapId = 274;
inline constexpr int kMyButtonFrames = 4;

class CMyButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { kPush = 0, kCheckBox, kRadio };
    enum State { kNormal = 0, kHovered = 1, kPressed = 2, kDisabled = 3 };

    explicit CMyButton(Style style, QWidget* parent = nullptr);

    // Loads the strip (program bitmap 274 unless an image is given) and
    // returns the size of one frame.
    QSize LoadStateBitmap();
    QSize LoadStateBitmap(const QImage& strip);

    Style ButtonStyle() const { return style_; }
    bool Checked() const { return checked_; }
    void SetChecked(bool on);
    void SetTextColor(const QColor& color);
    void SetTextAfterImage(bool on);

    // The state drawn now and the frame's left edge in the bitmap.
    int DrawState() const;
    int FrameX() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplyClick();
    bool TwoStrips() const { return style_ != Style::kPush; }

    Style style_;
    QImage bitmap_;
    int strip_width_ = 0;
    int frame_width_ = 0;
    int state_ = kNormal;
    bool checked_ = false;
    bool text_after_image_ = false;
    QColor text_color_;  // invalid: the palette's
};

}  // namespace corvane::controls
