// CVideoPaneWnd: one pane of the split view.
//
// A pane is free or bound to one device (its identifier `devId`, the
// stream index given with it, and the device through PaneDevice). The
// device's renderer draws into the pane (its window binding), keeping the
// picture's shape on the pane's background; over the picture the pane
// shows a "Loading..." label while the device waits for frames, and, on
// every presented picture while the overlay phase is on, a red recording
// dot at the picture's top-left corner and the alarm picture in its
// centre; the phase flips on every tick of the pane's timers, so both
// blink at 600 ms. A free pane says that it shows no video; a pane whose
// stream the decoder cannot show says so until a picture comes.
//
// Input: a left button down selects the pane and arms a drag (the split
// view swaps panes on the drop); a left click that started no drag ends in
// the control as its left button up; a double click takes a bound pane to
// full screen and back (Escape brings it back too); a right button down
// offers the context menu (stop, record, snapshot, sound, talk). A "click"
// is a left button down and up posted to the pane itself, which selects it.
//
// Full screen: the pane becomes a window of the view's window over the
// primary screen, under the rule of full_screen_watch.h: the person's
// second double click or Escape brings it back, and so does, first,
// everything else that reaches it: besides what the watch sees, a layout
// without its cell and a swap (split view), and the end of its binding
// (it is freed in the wall).
//
// In the control's one-pane mode the pane also carries the motion-area
// editor over its picture (MotionArea()); every presented picture repaints
// it, so the areas stay drawn over the video.
//
// Threads: everything here runs on the GUI thread. Device calls that may
// block (sound, talk, the stop sequence) run on the pane's own workers,
// which the pane joins when it goes; their results come back as queued
// calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "veltro/ui/splitview/full_screen_watch.h"
#include "veltro/ui/splitview/pane_device.h"

#include <QMenu>
class QLabel;

namespace veltro {

class CMotionAreaWnd;
class CSplitViewWnd;
class PaneOverlay;
class PaneWorkers;

// Menu commands of a pane.
enum PaneCommand : int {
    kPaneCmdWifi = 95,
    kPaneCmdSoundOff = 97,
    kPaneCmdSoundOn = 98,
    kPaneCmdTalkOn = 99,
    kPaneCmdTalkOff = 100,
    kPaneCmdSnapshot = 1996,
    kPaneCmdStartRecord = 1997,
    kPaneCmdStopRecord = 1998,
    kPaneCmdStop = 1999,
};

// Overlay flags.
enum PaneOverlayFlag : uint32_t {
    kOverlayRecordingDot = 1u << 0,
    kOverlayAlarmPicture = 1u << 1,
};

inline constexpr int kPaneLoadingTimerMs = 500;
inline constexpr int kPaneBlinkTimerMs = 600;
// The stop sequence frees the pane this long after the device stopped.
inline constexpr int kPaneStopReleaseMs = 1000;
// A left button move beyond this (horizontally), or of at least
// kDragStartDy (vertically), starts a drag.
inline constexpr int kDragStartDx = 4;
inline constexpr int kDragStartDy = 5;
inline constexpr int kRecordingDotSize = 18;
inline constexpr int kRecordingDotInset = 2;
inline constexpr int kLoadingLabelHeight = 16;
inline constexpr char kLoadingText[] = "Loading...";
// Language key of what a free pane says.
inline constexpr char kNoVideoTextKey[] = "VeltCtrl.NoVideo";
// The motion-area editor of a one-pane view: its size (pixels, from the
// pane's top-left corner) and how many areas it takes (the motion record's
// area slots).
inline constexpr int kPaneMotionAreaWidth = 800;
inline constexpr int kPaneMotionAreaHeight = 600;
inline constexpr int kPaneMotionAreaLimit = 5;

struct PaneBinding {
    uint32_t dev_id = 0;  // the device identifier (a handle); 0 when free
    int32_t stream = 0;   // the stream index (`iVideo`) given with it
    std::shared_ptr<PaneDevice> device;
    bool IsBound() const { return dev_id != 0; }
};

class CVideoPaneWnd final : public QWidget {
public:
    // A hidden child pane of `split` at position `index`.
    CVideoPaneWnd(CSplitViewWnd* split, int index);
    ~CVideoPaneWnd() override;

    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    CSplitViewWnd* Split() const { return split_; }

    // --- binding ---
    void Bind(uint32_t dev_id, int32_t stream, std::shared_ptr<PaneDevice> device);
    const PaneBinding& Binding() const { return binding_; }
    bool IsBound() const { return binding_.IsBound(); }
    // Every Bind and ClearBinding makes a new generation: the stop
    // sequence frees the pane only when its binding is still the one it
    // stopped.
    uint64_t BindingGeneration() const { return generation_; }
    // Clears the binding, its thumbnail path and the alarm and recording
    // states, and repaints.
    void ClearBinding();

    // Folders given when a device is bound (P of media_folders.h).
    void SetFolders(const std::string& record_folder, const std::string& capture_folder);
    const std::string& RecordFolder() const { return record_folder_; }
    const std::string& CaptureFolder() const { return capture_folder_; }
    void SetThumbnailPath(const std::string& path) { thumbnail_path_ = path; }
    const std::string& ThumbnailPath() const { return thumbnail_path_; }

    // The device waits for frames: the label says "Loading..." and the
    // 500 ms state timer runs.
    void SetLoading();
    // The label, made on first use.
    QLabel* LoadingLabel();

    // --- states ---
    bool SoundOn() const { return sound_on_; }
    bool TalkOn() const { return talk_on_; }
    bool Recording() const { return recording_; }
    bool MenuEnabled() const { return menu_enabled_; }
    void SetMenuAllowed(bool allowed) { menu_allowed_ = allowed; }
    bool IsClosing() const { return closing_; }
    bool IsClosed() const { return closed_; }
    bool IsFullScreen() const { return full_screen_; }
    bool IsDropTarget() const { return drop_target_; }
    void SetDropTarget(bool on) { drop_target_ = on; }
    uint32_t OverlayFlags() const { return overlay_flags_; }
    bool OverlayPhase() const { return overlay_phase_; }
    // Where the last presented picture lies, in the pane's coordinates.
    QRect PictureRect() const { return picture_rect_; }
    // The decoder told that it cannot show the pane's stream, and neither a
    // picture nor the end of the binding came since.
    bool StreamUnsupported() const { return stream_unsupported_; }

    void SetRecordingState();
    void ClearRecordingState();
    void StartAlarmBlink();
    // What a left button down in an alarmed pane does.
    void StopAlarm();

    // --- actions ---
    // A picture of the pane's device into its capture folder: 1 when the
    // device took the request, 0 when it refused it (one is pending).
    int Snapshot();
    void StartRecord();
    void StopRecord();
    void Stop();
    // The bound device writes its next picture as JPEG to `path`: the
    // device's result, or 0 without a device.
    int SnapshotTo(const std::string& path);
    void OnCommand(int command);
    // A left button down and up posted to the pane itself.
    void Click();

    // Full screen (above): the pane as a window over the primary screen;
    // back to its place in the split view's layout, shown when the layout
    // has it.
    void EnterFullScreen();
    void LeaveFullScreen();

    // The motion-area editor: only in a one-pane view, else null.
    CMotionAreaWnd* MotionArea() const { return motion_area_; }

    // The open context menu, if any (tests read its entries).
    QMenu* ContextMenu() const { return menu_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnLoadingTick();
    void OnBlinkTick();
    void SetStreamUnsupported(bool unsupported);
    void FlipPhase();
    void ShowContextMenu(const QPoint& global_pos);
    // The folder of a snapshot (capture) or a recording, created, with a
    // trailing separator.
    std::string MediaFolderFor(bool recording);
    void FinishStop(uint64_t generation);
    void ForwardClickToControl(const QPoint& at);
    // Turns `mark` on and has a worker run `start` on the device: a start
    // that fails (the device refused, no microphone, no thread) turns the
    // mark off again, unless another command for it or another binding came
    // meanwhile. The menu then offers the start again.
    void StartMarked(bool CVideoPaneWnd::*mark, uint64_t CVideoPaneWnd::*serial,
                     int (PaneDevice::*start)());

    CSplitViewWnd* split_;
    int index_;
    PaneBinding binding_;
    uint64_t generation_ = 0;
    std::string record_folder_;
    std::string capture_folder_;
    std::string thumbnail_path_;
    QLabel* label_ = nullptr;
    PaneOverlay* overlay_ = nullptr;
    CMotionAreaWnd* motion_area_ = nullptr;
    QPointer<QMenu> menu_;

    bool sound_on_ = false;
    bool talk_on_ = false;
    // Commands given for each mark, so a late failure finds out whether it
    // is still the last word.
    uint64_t sound_commands_ = 0;
    uint64_t talk_commands_ = 0;
    bool recording_ = false;
    bool menu_allowed_ = true;
    bool menu_enabled_ = true;
    bool closing_ = false;
    bool closed_ = false;
    uint32_t overlay_flags_ = 0;
    bool overlay_phase_ = false;
    QRect picture_rect_;
    bool stream_unsupported_ = false;

    bool drag_armed_ = false;
    QPoint down_point_;
    bool full_screen_ = false;
    FullScreenWatch full_screen_watch_{[this] { LeaveFullScreen(); }};
    bool drop_target_ = false;

    QTimer loading_timer_;
    QTimer blink_timer_;
    std::unique_ptr<PaneWorkers> workers_;
};

}  // namespace veltro
