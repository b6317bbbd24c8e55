// A flat drop-down list: a white box framed light grey (blue while the
// pointer is over it) with an arrow picture of three frames (normal, hovered,
// pressed, program bitmap 190) at its right, and a list whose selected item
// is drawn with program bitmap 565. The list opens at least as wide as its
// widest item, and never narrower than it was before.
#pragma once

#include <QComboBox>
#include <QImage>

namespace corvane::controls {

inline constexpr int kComboArrowBitmapId = 190;
inline constexpr int kComboSelectionBitmapId = 565;
inline constexpr int kComboArrowFrames = 3;

class CBitComboBox : public QComboBox {
    Q_OBJECT
public:
    enum State { kNormal = 0, kHovered = 1, kPressed = 2 };

    explicit CBitComboBox(QWidget* parent = nullptr);

    int BoxState() const { return state_; }
    // The width the list opens with (0 until it first opens).
    int DropWidth() const { return drop_width_; }
    // The width the widest item asks for.
    int WidestItemWidth() const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SetState(int state);

    QImage arrow_;
    int state_ = kNormal;
    int drop_width_ = 0;
};

}  // namespace corvane::controls
