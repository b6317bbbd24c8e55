// The live-video panel: hosts the one scripting facade through which every
// part of the client reaches the devices, fills the main window's video
// wall with it, and runs the GUI thread's facade commands on a worker.
//
// Start: SetInit(0), the rendezvous servers (the setting Servers.Rendezvous
// in cloud mode, none in local mode), InitServer, one pane. Every resize
// gives the facade the panel's size, in full screen too.
//
// Close: `StopAllSessions` stops every recording and releases every pane's
// device through the facade on a worker of its own (an MP4 file gets its
// index only when its recording is stopped), stops the panel's other
// workers, and reports on the GUI thread once all have ended; the GUI thread
// never waits for them. The destructor joins whatever still runs.
#pragma once

#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "corvane/live/facade_command_queue.h"
#include "corvane/live/facade_control.h"
#include "corvane/live/stream_workers.h"
#include "corvane/shell/pages/page_bases.h"

namespace corvane::live {

// The black wall leaves this many pixels at the bottom to the default look.
inline constexpr int kWallBottomMargin = 25;
// How often the close sequence looks whether the workers have ended.
inline constexpr int kStopPollMs = 20;
// The close stops the recordings and devices of this many panes: the
// largest layout the client offers.
inline constexpr int32_t kPanesToStop = 36;

// The facade of the main window's live panel, for the pages that reach the
// devices through it (the device list, the settings pages); null before the
// panel has made it and after it has gone. The panel goes only after the
// pages' workers are joined (the main window closes it last).
FacadeControl* CurrentFacade();

class LivePanel : public shell::LivePanelPage {
    Q_OBJECT
public:
    // Creates the facade by its ProgID. Without it the panel stays a black
    // wall and `facade()` is null (`error()` says why).
    explicit LivePanel(QWidget* parent);
    // Over a facade made elsewhere (tests); null makes an empty wall.
    LivePanel(QWidget* parent, std::unique_ptr<FacadeControl> facade);
    ~LivePanel() override;

    FacadeControl* facade() const { return facade_.get(); }
    const std::string& error() const { return error_; }
    // The GUI thread's facade calls, in order, on the panel's worker; false
    // when dropped (no facade, stopping, or too many waiting).
    bool Post(FacadeCommandQueue::Command command);
    StreamWorkers* streams() const { return streams_.get(); }
    FacadeCommandQueue* commands() const { return commands_.get(); }

    // The layout the wall shows: the panes last asked of the facade (one
    // at the start).
    int32_t pane_count() const { return pane_count_; }
    // Notes a layout asked of the facade (by the tool strip or the device
    // list), for those that show which one is in force.
    void SetPaneCount(int32_t panes);
    // Leaving full screen also ends the tool strip's full screen, so double
    // clicks reach the wall again.
    void set_full_screen(bool on) override;

    // Stops the recordings and the devices, then the workers, and calls
    // `done` on the GUI thread once all have ended (at once without a
    // facade and with no worker running).
    void StopAllSessions(std::function<void()> done) override;

signals:
    // A left or right press inside the wall (the device list starts its
    // play-state probe).
    void WallPressed();
    // Another pointer message inside the wall (the device list takes the
    // keyboard focus).
    void WallHovered();
    // The wall's layout changed (SetPaneCount).
    void PaneCountChanged(int32_t panes);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitFacade();
    bool WorkersEnded() const;

    std::unique_ptr<FacadeControl> facade_;
    std::unique_ptr<FacadeCommandQueue> commands_;
    std::unique_ptr<StreamWorkers> streams_;
    std::string error_;
    int32_t pane_count_ = 1;
    QTimer stop_poll_;
    std::thread stopper_;
    std::atomic<bool> stopper_running_{false};
    std::function<void()> stopped_;
};

}  // namespace corvane::live
