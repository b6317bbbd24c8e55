// CVToolbar: a window whose items behave as buttons (hover, press, toggle,
// radio, auto-repeat, tooltips). Subclasses say where the items are and
// how they look; this class runs the mouse and keeps the item states.
//
// Items report their events through OnItemEvent (a subclass may take them
// over); the base emits itemEvent for every event and, for a click, posts
// command with the item's id (queued, so the click's own handling ends
// before the command runs). Everything runs on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>

#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "veltro/ui/toolbar/toolbar_bits.h"

class QPainter;

namespace veltro::toolbar {

class CVToolTipWnd;

// Mouse states of the tracked item.
enum MouseState : int { kMouseNone = 0, kMousePressed = 1, kMouseHover = 2 };

class CVToolbar : public QWidget {
    Q_OBJECT
public:
    explicit CVToolbar(QWidget* parent = nullptr);
    ~CVToolbar() override;

    // Item operations (base behaviour: every item enabled, no style, none).
    virtual uint32_t GetItemState(int index) const;
    virtual uint32_t GetItemStyle(int index) const;
    virtual int GetItemCount() const;
    virtual int IndexFromId(uint32_t id) const;
    virtual int IdFromIndex(int index) const;
    virtual void OnItemEvent(int index, int event);
    virtual bool PtInItem(int index, QPoint point) const = 0;
    virtual int HitTest(QPoint point) const = 0;
    virtual void DrawItem(QPainter& painter, int index, int picture) = 0;
    virtual QString GetItemTip(int index) const;
    virtual void SetItemState(int index, uint32_t bits);
    virtual void ClearItemState(int index, uint32_t bits);
    virtual void InvalidateItem(int index);

    // Each redraws the item. Checking a radio item unchecks the other
    // checked radio items of its group first.
    void EnableItem(int index, bool on);
    void CheckItem(int index, bool on);
    void ShowItem(int index, bool on);
    // Hidden items are not drawn; disabled ones use picture 3; enabled ones
    // picture 1 when checked and toggle or radio, else 0 (the tracked item
    // shows its hover or pressed picture instead).
    void DrawItemByState(QPainter& painter, int index);
    // The picture DrawItemByState gives the item now.
    int PictureOf(int index) const;

    void EnableTooltips(bool on) { tooltips_on_ = on; }
    int TrackedItem() const { return tracked_; }
    int GetMouseState() const { return mouse_state_; }
    const CVToolTipWnd* Tooltip() const { return tooltip_.get(); }

    // Drops the tracked item's hover or pressed look (a lost mouse or a
    // hidden window).
    void CancelMode();

signals:
    void itemEvent(int index, int event);
    void command(uint32_t id);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void TrackMove(QPoint point);
    void ShowPicture(int index, int picture);
    void UncheckGroup(int index);
    void ReportEvent(int index, int event);
    void OnTipTimer();
    void OnRepeatTimer();
    void HideTip();
    bool Has(int index, uint32_t state_bits) const {
        return (GetItemState(index) & state_bits) != 0;
    }

    bool tooltips_on_ = false;
    std::unique_ptr<CVToolTipWnd> tooltip_;
    int tracked_ = -1;
    int mouse_state_ = kMouseNone;
    int hover_item_ = -1;
    // The look shown for the tracked item while the mouse is on it (-1: the
    // look of its state).
    int shown_picture_ = -1;
    QPoint last_global_;
    QTimer tip_timer_;     // 19991
    QTimer repeat_timer_;  // 19992
};

}  // namespace veltro::toolbar
