// Scroll bars drawn and driven by the skin: the bar keeps its own copy of
// the scroll information (ScrollBarCore), draws its arrows, track and thumb
// from the scroll bar element, and turns presses, drags and the repeat
// timers (500 ms, then every 100 ms) into the QScrollBar's own actions.
#pragma once

#include <QElapsedTimer>
#include <QStyle>
#include <QTimer>

#include "glimra/painters/scroll_bar_core.h"
#include "glimra/skin_painter.h"

class QScrollBar;

namespace glimra {

class ScrollBarPainter : public SkinPainter {
public:
    ScrollBarPainter(QWidget* widget, int32_t type);
    // Moves without a button must reach the filter for the hot look, so the
    // bar tracks the mouse while skinned.
    void attach() override;
    void detach() override;
    bool paintComplex(QStyle::ComplexControl control, const QStyleOptionComplex* option,
                      QPainter* painter) override;
    const ScrollBarCore& core() const { return core_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollBar* bar() const;
    bool vertical() const;
    int32_t along(QPointF p) const;
    void syncFromBar();
    void apply();
    void schedule();
    void onTimer();
    uint32_t now_ms() const { return static_cast<uint32_t>(clock_.elapsed()); }

    ScrollBarCore core_;
    QTimer timer_;
    QElapsedTimer clock_;
    int32_t cursor_v_ = -1;
    bool pressed_ = false;
    bool own_tracking_ = false;  // the bar's mouse tracking before the skin
};

// The bar thickness the skin gives (the up-arrow picture's width), 0 when
// the skin supplies none.
int skin_scroll_bar_extent();

}  // namespace glimra
