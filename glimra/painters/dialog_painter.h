// Dialogs drawn in the skin's frame: the dialog becomes frameless when it is
// polished (before its first show), and the painter draws the border,
// caption, caption buttons and client background itself, cuts the window's
// shape out of the frame by the key colour (a widget mask), and moves and
// resizes the window through the platform (startSystemMove/Resize), so no
// window manager decoration is needed.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "glimra/skin_painter.h"

class QMenuBar;
class QPainter;
class QStyle;

namespace glimra {

class FrameElement;

// What the frame needs of the dialog element, in pixels.
struct FrameMetrics {
    int left = 0, caption = 0, right = 0, bottom = 0;  // copies of V0..V3
    int caption_text_top = 0;                          // V4
    int caption_left_end = 0, caption_right_end = 0;   // V5, V6
    int buttons_right_margin = 0, buttons_top = 0;     // V7, V8
    QSize close{16, 16}, maximize{16, 16}, minimize{16, 16};
    static FrameMetrics of(const FrameElement& e);
};

struct CaptionButtons {
    QRect minimize, maximize, close;  // empty when the dialog has no such button
};
// Buttons from the right: close at W - V7, then maximize and minimize each 2
// pixels to the left of the previous one; all at V8.
CaptionButtons layout_caption_buttons(int window_width, const FrameMetrics& m, bool has_minimize,
                                      bool has_maximize, bool has_close);

enum class FrameHit {
    client,
    caption,
    minimize,
    maximize,
    close,
    left,
    right,
    bottom,
    bottom_left,
    bottom_right,
};
// What lies under `p`: the buttons first (minimize, maximize, close), then
// the caption strip, then (when resizable) the left, right and bottom
// borders and the bottom corners.
FrameHit frame_hit(QSize window, const FrameMetrics& m, const CaptionButtons& buttons, QPoint p,
                   bool resizable);

// The caption as it fits: t = width * dpi / 72 / font height characters;
// when the text is longer, t is rounded down to even and the text becomes
// its first t - 2 characters and "..", or nothing when t is below 2.
QString shorten_caption(const QString& text, int width, int font_height, int dpi_y);

// Key-coloured pixels of `area` in `frame`, as a region in the image's
// coordinates.
QRegion key_region(const QImage& frame, QRect area, QRgb key);

// The frame pieces that V9 selects for the shape, in the order top-left,
// top, top-right, left, right, bottom-left, bottom, bottom-right (bits 0, 4,
// ... 28).
std::array<bool, 8> region_pieces(int32_t flags);

class DialogPainter : public SkinPainter {
public:
    DialogPainter(QWidget* widget, int32_t type);
    void attach() override;
    void detach() override;
    bool bindElement(int32_t key, int32_t bound_type) override;

    // 0 none, 12/13 close hot/pressed, 22/23 maximize, 32/33 minimize.
    int buttonState() const { return button_state_; }
    CaptionButtons buttons() const;
    FrameHit hitAt(QPoint p) const;

    // The menu element's S0 over the whole of `bar` (one of this dialog's
    // menu bars), B0 wide at the sides and the corner size at the top and
    // bottom; whatever is being painted is clipped by `painter` already.
    void paintMenuBarBackground(QPainter& painter, const QWidget* bar) const;
    // The dialog painter of the window `bar` belongs to, when the skin
    // paints that dialog.
    static DialogPainter* ofMenuBar(const QWidget* bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const FrameElement* frame() const;
    void paint();
    void updateMask();
    void hover(QPoint p);
    void press(QPoint p);
    void release(QPoint p);
    bool hasMinimize() const;
    bool hasMaximize() const;
    bool hasClose() const;
    int windowState() const;

    // The dialog's menu bars draw with the skin's style so the skin can paint
    // their background; they get their own style back at detach.
    void adoptMenuBar(QMenuBar* bar);
    void releaseMenuBars();

    struct AdoptedBar {
        QPointer<QMenuBar> bar;
        QPointer<QStyle> own_style;
    };
    std::vector<AdoptedBar> menu_bars_;

    int button_state_ = 0;
    bool capturing_ = false;
    bool changed_flags_ = false;
    bool own_mouse_tracking_ = false;
    QMargins own_margins_;
    std::optional<std::array<QRegion, 4>> corner_cache_;
    QSize masked_size_;
};

}  // namespace glimra
