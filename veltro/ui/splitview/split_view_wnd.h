// CSplitViewWnd: the video control's content, a split view that owns 108
// video panes and lays a number of them out (split_layout.h).
//
// Panes are kept by position: Pane(i) is the pane at position i of the
// layout and has index i; swapping two panes swaps their positions and
// indexes. The selected pane has a frame in the highlight colour; while a
// pane is dragged, the pane under the mouse (the drop target) has one in
// the drag-over colour. The view tells its control (SetControl, by default
// its parent) of a new selection as the posted message kPaneSelected (the
// pane index in wparam), and of a click that started no drag as a posted
// kLeftButtonUp (split_view_messages.h).
//
// The folders given here are the control's current capture and record
// folders (S of media_folders.h); each pane keeps its device's own.
//
// Everything here runs on the GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "veltro/ui/splitview/full_screen_watch.h"
#include "veltro/ui/splitview/pane_device.h"
#include "veltro/ui/splitview/split_layout.h"
#include "veltro/ui/splitview/video_pane_wnd.h"

namespace veltro {

inline constexpr int kDefaultLayoutRows = 2;
inline constexpr int kDefaultLayoutColumns = 2;
inline const QColor kDefaultBackgroundColor{240, 240, 250};
inline const QColor kDefaultBorderColor{33, 41, 66};
inline const QColor kDefaultHighlightColor{187, 225, 241};
inline const QColor kDefaultDragoverColor{187, 225, 241};

// Frame colours by meaning rather than value.
enum class PaneFrame : uint8_t {
    kState =
        1,  // drag-over colour for the drop target, highlight for the selected pane, else border
    kBorder = 2,  // the border colour (no frame seen)
};

class CSplitViewWnd final : public QWidget {
public:
    // A split view inside `control` with 108 hidden panes; `single_pane`
    // is the control's one-pane mode (no drags, menus or full screen).
    explicit CSplitViewWnd(QWidget* control, bool single_pane = false);
    ~CSplitViewWnd() override;

    // --- layout ---
    // Rows above kMaxLayoutRows become kClampedRows, columns above
    // kMaxLayoutColumns become kMaxLayoutColumns. False when the layout is
    // refused (a grid of more than 108 panes): nothing moves and the
    // current layout stays.
    bool SetLayout(int rows, int columns);
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    int PaneCount() const { return split_pane_count(rows_, columns_); }
    // Puts the panes of the current layout in their places again (a pane
    // back from full screen).
    void LayOutPanes() { ApplyLayout(rows_, columns_); }

    // --- panes ---
    CVideoPaneWnd* Pane(int index) const;
    void SelectPane(int index);
    int SelectedIndex() const { return selected_; }
    CVideoPaneWnd* SelectedPane() const { return Pane(selected_); }
    CVideoPaneWnd* FirstFreePane() const;
    // Every pane in full screen comes back to its place first.
    void BringPanesBack();
    // The first pane bound to `dev_id`, or null.
    CVideoPaneWnd* PaneShowing(uint32_t dev_id) const;
    // Clears the binding of the first pane bound to `dev_id`: its index, or
    // -1 when none is.
    int UnbindDevice(uint32_t dev_id);
    // Swaps two panes' positions and indexes and repaints both areas.
    void SwapPanes(int a, int b);
    // The same after a drag, without repainting; the selection stays on
    // the pane that was selected.
    void DropSwap(int a, int b);

    // --- frames and colours ---
    void DrawPaneFrame(int index, PaneFrame frame);
    void DrawPaneFrame(int index, const QColor& colour);
    void SetBorderColor(const QColor& colour);
    void SetBackgroundColor(const QColor& colour);
    // A frame drawn in the colour being replaced takes the new one.
    void SetHighlightColor(const QColor& colour);
    void SetDragoverColor(const QColor& colour);
    QColor BorderColor() const { return border_; }
    QColor BackgroundColor() const { return background_; }
    QColor HighlightColor() const { return highlight_; }
    QColor DragoverColor() const { return dragover_; }

    // --- dragging (driven by the panes' mouse events) ---
    void SetDragAllowed(bool allowed) { drag_allowed_ = allowed; }
    bool DragAllowed() const { return drag_allowed_; }
    void BeginDrag(CVideoPaneWnd* pane);
    bool Dragging() const { return dragging_; }
    // Points in the split view's coordinates.
    void DragMove(const QPoint& point);
    void EndDrag(const QPoint& point);
    void CancelDrag();
    int DropTarget() const { return drop_target_; }

    bool IsSinglePane() const { return single_pane_; }

    // --- full screen ---
    // The split view becomes a window of the control's window over the
    // primary screen, its panes back from their own full screen first,
    // under the rule of full_screen_watch.h: Escape brings it back into the
    // control. The control going takes it along.
    void FullScreen();
    void LeaveFullScreen();
    bool IsFullScreen() const { return full_screen_; }
    // Where the view lies in its control: now, or once it leaves full
    // screen (the control's size may change meanwhile).
    void SetPlace(const QRect& place);

    // --- folders ---
    void SetCaptureFolder(const std::string& folder) { capture_folder_ = folder; }
    void SetRecordFolder(const std::string& folder) { record_folder_ = folder; }
    const std::string& CaptureFolder() const { return capture_folder_; }
    const std::string& RecordFolder() const { return record_folder_; }
    // The control's registry folders, for a pane whose folder comes out
    // empty.
    void SetDefaultFolders(const std::string& capture, const std::string& record);
    const std::string& DefaultCaptureFolder() const { return default_capture_; }
    const std::string& DefaultRecordFolder() const { return default_record_; }

    // --- the control's side ---
    // Where the view's messages go (null: nowhere).
    void SetControl(QObject* control) { control_ = control; }
    QObject* Control() const { return control_; }
    // Texts of the context menu and the panes by language key; without a
    // lookup, the text after the key's first dot. Each key is looked up
    // once: panes paint their texts often.
    void SetTextLookup(std::function<QString(std::string_view key)> lookup);
    QString Text(std::string_view key) const;
    // Command 95: the Wi-Fi dialog of the pane's device.
    void SetWifiDialogOpener(std::function<void(const PaneBinding& binding)> opener);
    void OpenWifiDialog(const PaneBinding& binding) const;
    // A click into an alarmed pane stops the alarm sound of the direct path.
    void SetAlarmSoundStopper(std::function<void()> stopper);
    void StopAlarmSound() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor StateColour(int index) const;
    // Replaces `kept` by `colour`, in the frames drawn in it too.
    void Recolour(QColor& kept, const QColor& colour);
    QRect FrameRect(int index) const;
    // Moves the panes of the current layout; false when it moves nothing.
    bool ApplyLayout(int rows, int columns);
    void SwapPositions(int a, int b);
    void SetDropTarget(int index);

    std::array<CVideoPaneWnd*, kMaxPanes> panes_{};
    int rows_ = kDefaultLayoutRows;
    int columns_ = kDefaultLayoutColumns;
    int selected_ = 0;
    bool dragging_ = false;
    CVideoPaneWnd* dragged_ = nullptr;
    int drop_target_ = -1;
    bool single_pane_ = false;
    bool drag_allowed_ = true;
    QColor background_ = kDefaultBackgroundColor;
    QColor border_ = kDefaultBorderColor;
    QColor highlight_ = kDefaultHighlightColor;
    QColor dragover_ = kDefaultDragoverColor;
    // The frame last drawn around each position (none: not drawn).
    std::array<std::optional<QColor>, kMaxPanes> frames_{};
    std::string capture_folder_;
    std::string record_folder_;
    std::string default_capture_;
    std::string default_record_;
    bool full_screen_ = false;
    QRect normal_rect_;
    QPointer<QWidget> normal_parent_;
    QMetaObject::Connection parent_gone_;
    FullScreenWatch full_screen_watch_{[this] { LeaveFullScreen(); }};
    QPointer<QObject> control_;
    std::function<QString(std::string_view)> text_lookup_;
    mutable std::map<std::string, QString, std::less<>> texts_;
    std::function<void(const PaneBinding&)> wifi_opener_;
    std::function<void()> alarm_sound_stopper_;
};

}  // namespace veltro
