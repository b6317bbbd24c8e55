// CVeltroCtrl: the video control, a widget served through the automation
// layer's dispatch interface (member table in member_rows.cpp).
//
// The control has no content until `InitFor` creates it: the split view of
// up to 108 panes, the playback window, or (for any other value) the picture
// server. It owns what it holds outside the devices (its folders, the
// colours, the host's listener numbers) and hands every other member to the
// class of the folder that owns it.
//
// Threads: `invoke` may be called from any thread. Members that touch the
// control's windows run on the GUI thread: from another thread the caller
// waits for the GUI thread (a blocking queued call), so it must be a thread
// that may wait (never a decode or network thread). Device work runs on the
// caller's thread. Events fire on the thread that raises them.
//
// Keys: every key press inside the control but Tab is swallowed, so no key
// reaches the panes or the host (Tab still moves the focus).
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/automation/automation.h"
#include "platform/ui/gui_call.h"

namespace veltro {
class CSplitViewWnd;
class CFilePlayerCtl;
}  // namespace veltro

namespace veltro::control {

// Modes of InitFor.
inline constexpr int32_t kInitForSplitView = 0;
inline constexpr int32_t kInitForSinglePane = 1;
inline constexpr int32_t kInitForPlayback = 101;

enum class ColourProperty { kBackground = 0, kBorder, kDragover, kDragVideoPane, kHighlight };
inline constexpr int kColourPropertyCount = 5;
// What the split view holds before the host changes it (COLORREF values,
// 0x00BBGGRR; dragging panes allowed).
inline constexpr uint32_t kDefaultColours[kColourPropertyCount] = {
    0x00FAF0F0,  // background RGB(240, 240, 250)
    0x00422921,  // border RGB(33, 41, 66)
    0x00F1E1BB,  // drag-over RGB(187, 225, 241)
    1,           // dragging panes allowed
    0x00F1E1BB,  // highlight RGB(187, 225, 241)
};

// Chooses a folder for SelectVideoDirectory / SelectPictureDirectory: the
// chosen folder, or nothing on Cancel. Runs on the GUI thread.
using FolderPicker = std::function<std::optional<std::string>(QWidget* owner)>;

class CVeltroCtrl final : public QWidget, public platform::automation::TableDispatch<CVeltroCtrl> {
public:
    explicit CVeltroCtrl(QWidget* parent = nullptr);
    ~CVeltroCtrl() override;
    CVeltroCtrl(const CVeltroCtrl&) = delete;
    CVeltroCtrl& operator=(const CVeltroCtrl&) = delete;

    static const platform::automation::MemberTable<CVeltroCtrl>& member_table();

    std::span<const platform::automation::EventInfo> events() const override;
    platform::automation::ConnectionPoint* connection_point() override { return &events_; }
    QWidget* widget() override { return this; }

    // Runs `work` on the GUI thread (at once when called there) and returns
    // its result.
    template <typename Work>
    auto OnGui(Work&& work);

    // --- Members of the control itself (called on the GUI thread unless
    // said otherwise).
    void InitFor(int32_t lFor);
    // Any thread: the registry's folders.
    std::string VideoPath() const;
    std::string PicturePath() const;
    void SelectVideoDirectory();
    void SelectPictureDirectory();
    std::string CapturePath() const { return capture_path_; }
    void SetCapturePath(const std::string& folder);
    std::string RecordPath() const { return record_path_; }
    void SetRecordPath(const std::string& folder);
    uint32_t Colour(ColourProperty which) const;
    void SetColour(ColourProperty which, uint32_t value);
    void SplitView(int32_t rows, int32_t columns);
    void FullScreen();
    int32_t GetSelectedPane() const;
    // Any thread.
    void SetEventListener(uint32_t window, uint32_t message);
    // Any thread that may wait for the GUI thread (it shows a message box).
    uint32_t GetActiveVChnMask(uint32_t devId);

    // --- Events (fired on the calling thread).
    void FireOnAlert(int32_t alert, uint32_t channel);
    void FireOnClick();
    void FireOnFile(const std::string& file, const std::string& time, uint32_t length_s);
    void FireOnUpdate(int32_t event, const platform::automation::Variant& info);

    // --- State for the parts the control forwards to, and for tests.
    int32_t init_for_mode() const { return init_for_mode_; }
    // Any thread (the direct path asks whether panes exist).
    CSplitViewWnd* split_view() const { return split_view_.load(); }
    CFilePlayerCtl* playback_window() const { return playback_window_; }
    bool picture_server_running() const;
    uint32_t listener_window() const { return listener_window_; }
    uint32_t listener_message() const { return listener_message_; }

    // The classes that serve the other members (control_parts.h).
    struct Parts;
    Parts& parts() { return *parts_; }

    // Replaces the folder dialog (tests; null restores the dialog).
    static void SetFolderPicker(FolderPicker picker);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Create();
    void Destroy();
    void CreateSplitView(bool single_pane);
    void CreatePlaybackWindow();
    bool StartPictureServer();
    void SelectDirectory(bool video);
    void HandColours(CSplitViewWnd& view) const;

    platform::automation::ConnectionPoint events_;
    std::unique_ptr<Parts> parts_;

    // Set once on the GUI thread, read on any.
    std::atomic<CSplitViewWnd*> split_view_{nullptr};
    CFilePlayerCtl* playback_window_ = nullptr;
    int32_t init_for_mode_ = 0;
    std::string capture_path_;
    std::string record_path_;
    uint32_t colours_[kColourPropertyCount];
    std::atomic<uint32_t> listener_window_{0};
    std::atomic<uint32_t> listener_message_{0};
};

template <typename Work>
auto CVeltroCtrl::OnGui(Work&& work) {
    return platform::ui::call_on_thread_of(this, std::forward<Work>(work));
}

}  // namespace veltro::control
