// The live-video panel: hosts the one scripting facade through which every
// part of the client reaches the devices, fills the main window's video
// wall with it, and runs the GUI thread's facade commands on a worker.
//
// Start: SetInit(0), the rendezvous servers (the setting Servers.Rendezvous
// in cloud mode, none in local mode), InitServer, one pane. Every resize
// outside full screen gives the facade the panel's size.
//
// Close: `StopAllSessions` stops the panel's workers without blocking and
// reports when they have ended; the destructor joins whatever still runs.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "corvane/live/facade_command_queue.h"
#include "corvane/live/facade_control.h"
#include "corvane/live/stream_workers.h"

namespace corvane::live {

// The black wall leaves this many pixels at the bottom to the default look.
inline constexpr int kWallBottomMargin = 25;
// How often the close sequence looks whether the workers have ended.
inline constexpr int kStopPollMs = 20;

// The facade of the main window's live panel, for the pages that reach the
// devices through it (the device list, the settings pages); null before the
// panel has made it and after it has gone. The panel goes only after the
// pages' workers are joined (the main window closes it last).
FacadeControl* CurrentFacade();

class LivePanel : public QWidget {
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

    int32_t pane_count() const { return pane_count_; }
    bool full_screen() const { return full_screen_; }
    void set_full_screen(bool on) { full_screen_ = on; }

    // Stops the workers and calls `done` on the GUI thread once they have
    // ended (at once when none runs).
    void StopAllSessions(std::function<void()> done);

signals:
    // A left or right press inside the wall (the device list starts its
    // play-state probe).
    void WallPressed();
    // Another pointer message inside the wall (the device list takes the
    // keyboard focus).
    void WallHovered();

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
    bool full_screen_ = false;
    QTimer stop_poll_;
    std::function<void()> stopped_;
};

}  // namespace corvane::live
