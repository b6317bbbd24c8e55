// PaneDevice: what a video pane asks of the device it shows.
//
// The pane knows a device only through this interface, so the device slots
// (P2P devices) and the direct CTP path can both be shown. The pane keeps a
// shared reference while it is bound, and its short-lived workers keep one
// while they run, so a device released from its slot meanwhile stays alive
// until the last call returns.
//
// Contract:
// - Every call may come from the GUI thread or from one of the pane's
//   workers, and may block on the network (the pane calls the slow ones on a
//   worker: StopLiveAudio, StartTalk, the stop sequence).
// - Results are the device's own codes (0 = success); the pane looks only at
//   RequestSnapshot's.
// - AwaitingFrames and GaveUpReconnecting are cheap reads of the device's
//   state, called on the GUI thread every 500 ms.
// - The direct CTP path records into a folder under its own names
//   (StartRecordInFolder); P2P devices record into a named MP4 file.
#pragma once

#include <cstdint>
#include <string>

namespace veltro {

enum class PaneDeviceKind : uint8_t {
    kNone = 0,
    kP2p = 1,     // a P2P device object of a device slot
    kDirect = 2,  // a direct CTP connection
};

class PaneDevice {
public:
    virtual ~PaneDevice() = default;

    virtual PaneDeviceKind Kind() const = 0;

    // State for the pane's "Loading..." label and its menu.
    virtual bool AwaitingFrames() const = 0;
    virtual bool GaveUpReconnecting() const = 0;
    // A direct connection records only while it is logged in.
    virtual bool LoggedIn() const { return true; }

    // The next decoded picture is written as JPEG to `path`: 1 when the
    // request was taken.
    virtual int RequestSnapshot(const std::string& path) = 0;
    // Recording of the shown stream into `mp4_path`, without pre-record.
    virtual int StartRecord(const std::string& mp4_path) = 0;
    // Direct path: recording of channel 0 into `folder` (ends in '/').
    virtual int StartRecordInFolder(const std::string& folder) {
        (void)folder;
        return -1;
    }
    virtual int StopRecord() = 0;

    // 0 when started; anything else leaves the pane's mark off.
    virtual int StartLiveAudio() = 0;
    virtual int StopLiveAudio() = 0;
    virtual int StartTalk() = 0;
    virtual int StopTalk() = 0;
    // Stops live video (the device stays connected); the direct path stops
    // its session.
    virtual int StopLiveVideo() = 0;
};

}  // namespace veltro
