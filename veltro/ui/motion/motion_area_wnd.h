// CMotionAreaWnd: the editor of a device's motion-detection areas, drawn
// over the picture of a pane.
//
// Ctrl + left drag draws a new area (rubber band while dragging) with the
// current level; when the limit is reached the oldest area makes room. A
// left click without Ctrl selects the topmost area under it. Delete or Tab
// removes the selected area. The right button opens a menu of the levels
// "1" to "5" (for new areas and the selected one) and "delete". Each area
// added or deleted is announced to the notify window with message 20001
// (kMotionAreaChanged), wparam 20001, the editor as the value.
//
// Areas are drawn in the drawing colour (the selected one in its inverse),
// outlined with their level written inside, or filled without numbers. The
// editor repaints when its window paints: when a picture is presented into
// it (message 1026, which also marks it as a video overlay) or into the
// pane beneath it, never on a timer of its own.
//
// Threads: the GUI thread, except GetAreaCount, GetArea and IsChanged,
// which readers on other threads (the host's motion-detection setter) may
// call: the area list has its own lock.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace veltro {

// At most this many areas; a new editor allows one.
inline constexpr int kMaxMotionAreas = 10;
inline constexpr int kMinMotionLevel = 1;
inline constexpr int kMaxMotionLevel = 5;
// The command an area added or deleted sends.
inline constexpr int kMotionAreaChangedCommand = 20001;
// Menu commands: levels 1 to 5, then delete.
inline constexpr int kMotionMenuLevel1 = 2002;
inline constexpr int kMotionMenuDelete = 2007;
// The drawing colour of a new editor.
inline constexpr QRgb kMotionDefaultColor = 0xFF0000;

// One area: its level (0 when none was chosen) and its rectangle in the
// editor's coordinates (right and bottom exclusive).
struct MotionAreaRecord {
    int32_t level = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class CMotionAreaWnd : public QWidget {
public:
    explicit CMotionAreaWnd(QWidget* parent = nullptr);
    ~CMotionAreaWnd() override;

    // The limit becomes n (1 to 10) and every area is dropped.
    void SetAreaLimit(int n);
    int GetAreaLimit() const;
    int GetAreaCount() const;
    // 1 with the area copied, 0 for an index outside the areas.
    int GetArea(int index, MotionAreaRecord* out) const;

    // Where changes are announced (null: nowhere).
    void SetNotifyWindow(QObject* window) { notify_ = window; }
    // Filled areas without numbers (true) or outlines with them.
    void SetFillMode(bool fill);
    void SetDrawColor(QRgb rgb);
    // Whether the areas are drawn at all.
    void SetAreasVisible(bool visible);

    int SelectedIndex() const;
    int CurrentLevel() const { return current_level_; }
    bool IsChanged() const;
    void ClearChanged();
    bool IsVideoOverlay() const { return video_overlay_; }

    // A command of the menu (2002 to 2007), as if it were chosen.
    void OnMenuCommand(int command);
    // The open menu, while one is shown (tests).
    QMenu* OpenMenu() const { return menu_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Removes the selected area; false when none is selected.
    bool DeleteSelected();
    void Notify();
    // Redraws, unless presents of pictures repaint the editor anyway.
    void InvalidateUnlessOverlay();
    void ShowMenu(const QPoint& at);
    QPoint Clamped(const QPoint& p) const;

    int current_level_ = 0;
    bool fill_mode_ = false;
    QColor color_{QColor::fromRgb(kMotionDefaultColor)};
    bool visible_ = true;
    QPointer<QObject> notify_;
    bool video_overlay_ = false;
    bool drawing_ = false;
    QPoint anchor_;
    QPoint current_;
    QPointer<QMenu> menu_;

    mutable std::mutex mutex_;  // the area list, the limit, the selection, the changed flag
    std::array<MotionAreaRecord, kMaxMotionAreas> areas_{};
    int count_ = 0;
    int limit_ = 1;
    int selected_ = -1;
    bool changed_ = false;
};

}  // namespace veltro
