// What the direct CTP path needs of the control's panes and of the host:
// the control implements these over its split view and its events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace platform::sound {
class SoundBackend;
}

namespace veltro {

class CCtpDeviceConn;

// The split view, as seen from the CTP path (GUI thread only).
class CtpPanes {
public:
    virtual ~CtpPanes() = default;
    // False until the split view exists.
    virtual bool exists() const = 0;
    // The first pane that shows `conn`, or -1.
    virtual int32_t PaneShowing(const CCtpDeviceConn* conn) const = 0;
    // The first pane that shows no device, or -1.
    virtual int32_t FirstFreePane() const = 0;
    virtual QWidget* PaneWindow(int32_t pane) = 0;
    // Binds the pane to the connection's slot.
    virtual void BindPane(int32_t pane, CCtpDeviceConn* conn) = 0;
    // Unbinds every pane that shows `conn` and repaints it.
    virtual void ReleaseConnection(CCtpDeviceConn* conn) = 0;
    virtual void SetRecordingMark(int32_t pane, bool on) = 0;
    virtual void Blink(int32_t pane) = 0;
    virtual void SetLabel(int32_t pane, const std::string& text) = 0;
};

// Events, sound and folders of the host control.
struct CtpHost {
    std::function<void(int32_t type, uint32_t chn)> onalert;
    std::function<void()> onclick;
    // On the caller's thread, like the member that fires it.
    std::function<void(const std::string& file, const std::string& time, uint32_t length)> onfile;
    // A warning message box (text, caption); the process's notifier when
    // empty.
    std::function<void(const std::string& text, const std::string& caption)> warn;
    // Plays a sound file again and again until stop_sound; the path's own
    // AlertSound on the process's sound device when empty.
    std::function<void(const std::string& file)> play_alert_loop;
    std::function<void()> stop_sound;
    // Folders (each ends with its separator or not; both are taken).
    std::function<std::string()> video_dir;    // recordings ("VideoDir")
    std::function<std::string()> picture_dir;  // snapshots ("PictureDir")
    std::function<std::string()> capture_dir;  // the panes' capture folder
    std::function<std::string()> record_dir;   // the panes' record folder
    // The sound device of live sound and the alarm sound; the process's when
    // null.
    platform::sound::SoundBackend* sound_backend = nullptr;
    // Seconds of an alarm recording ("RecordDuration"; 0 gives 15).
    std::function<uint32_t()> record_duration;
};

}  // namespace veltro
