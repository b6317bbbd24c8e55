// CtpPath: the video control's direct CTP devices. The control forwards the
// CTP branch of each per-device member here, 1:1, and hands it the
// notifications of the camera network library.
//
// Notifications: the library's callback runs on its threads and only
// answers (code 104, event 219); everything else arrives as a queued event
// on this object's thread (the GUI thread), where alarm records start the
// alarm sound and the timed alarm recordings, and "stopservice" and
// "reboot" schedule a reconnect. Timer 1001 counts the alarm recordings
// down, timer 1002 the reconnects.
#pragma once

#include <QObject>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "veltro/ctp/alert_sound.h"
#include "veltro/ctp/ctp_device_conn.h"
#include "veltro/ctp/ctp_panes.h"
#include "veltro/firmware/firmware_upgrade.h"
#include "zandor/zandor.h"

namespace veltro {

class CtpQtListener;

// The number of the control's notification message from the library.
inline constexpr uint32_t kCtpNotifyMessage = 1027;
inline constexpr int32_t kTimerAlarmRecord = 1001;
inline constexpr int32_t kTimerReconnect = 1002;
inline constexpr int32_t kTimerPeriodMs = 1000;
inline constexpr int32_t kReconnectAfterStopSeconds = 300;
inline constexpr int32_t kReconnectAfterRebootSeconds = 20;
inline constexpr uint32_t kDefaultRecordDuration = 15;
inline constexpr uint32_t kRelay485MaxBytes = 200;
inline constexpr int32_t kPtzPara2Limit = 44;
inline constexpr const char* kAlertSoundFile = "alert.wav";
inline constexpr const char* kDirectLabel = "直连类型";
inline constexpr const char* kEventTagFormat = "EVENT%d";
// Meta tags of a direct recording.
inline constexpr uint32_t kTagDeviceInfo = 1;
inline constexpr uint32_t kTagHost = 2;
inline constexpr uint32_t kTagChannelName = 3;
inline constexpr uint32_t kTagStreamIndex = 4;
inline constexpr uint32_t kTagDeviceType = 7;
// SearchFile: what lists what.
inline constexpr uint32_t kSearchRemote = 0;
inline constexpr uint32_t kSearchRecordings = 1;
inline constexpr uint32_t kSearchSnapshots = 2;
inline constexpr int32_t kSearchNothingMatched = 204;

class CtpPath : public QObject {
public:
    CtpPath(CtpPanes& panes, CtpHost host, QObject* parent = nullptr);
    ~CtpPath() override;

    // A new direct connection, logged in; null with `*result` the
    // library's code when it fails. The control puts it into a slot.
    CCtpDeviceConn* AddConnection(const std::string& host, uint16_t port, const std::string& user,
                                  const std::string& password, int32_t* result);
    // Releases it from the panes, closes and destroys it.
    void RemoveConnection(CCtpDeviceConn* conn);
    bool Holds(const CCtpDeviceConn* conn) const;
    CCtpDeviceConn* Find(const CtpConnection* handle) const;
    // The login that a connection the device opens towards us uses.
    void SetIncomingLogin(const std::string& user, const std::string& password);

    // ---- CTP branches of the members ----
    int32_t ShowVideo(CCtpDeviceConn* conn, int32_t pane, std::string* thumbnail_path);
    int32_t StartSession(CCtpDeviceConn* conn);
    void StopSession(CCtpDeviceConn* conn);
    uint32_t GetSessionState(CCtpDeviceConn* conn);
    void Vocalize(CCtpDeviceConn* conn);
    void Mute(CCtpDeviceConn* conn);
    int32_t StartTalkback(CCtpDeviceConn* conn);
    int32_t StopTalkback(CCtpDeviceConn* conn);
    int32_t PTZControl(CCtpDeviceConn* conn, int32_t chn, int32_t code, int32_t para1,
                       int32_t para2);
    int32_t PTZControlEx(CCtpDeviceConn* conn, int32_t chn, const std::string& code,
                         const std::string& para1, uint32_t para2);
    void Rotate(CCtpDeviceConn* conn, uint32_t rot);
    int32_t SetZoom(CCtpDeviceConn* conn, int32_t zoom);
    void SetZoom2(CCtpDeviceConn* conn, int32_t zoom);
    int32_t SetHue(CCtpDeviceConn* conn, int32_t value);
    int32_t GetHZ(CCtpDeviceConn* conn);
    int32_t GetBright(CCtpDeviceConn* conn);
    int32_t GetContrast(CCtpDeviceConn* conn);
    int32_t GetSaturation(CCtpDeviceConn* conn);
    int32_t GetHue(CCtpDeviceConn* conn);
    int32_t StartRecordFile(CCtpDeviceConn* conn, int32_t chn, const std::string& file);
    // bLocal 0: the device's "del"; 1: a local file inside the capture,
    // record or recording folders; 2: a snapshot of the snapshot folder.
    int32_t DeleteFile(CCtpDeviceConn* conn, uint32_t local, const std::string& file);
    void SignalAO(CCtpDeviceConn* conn, uint16_t aochn);
    // -1 without a connection, -2 above kRelay485MaxBytes.
    int32_t Relay485(CCtpDeviceConn* conn, std::span<const uint8_t> bytes);
    std::string GetCurIndexUrl(const CCtpDeviceConn* conn) const;
    int32_t GetCurIndexUrlport(const CCtpDeviceConn* conn) const;
    // Nothing when a date is not valid (the member's invalid-argument
    // error); `p2p` gives the warning and 0.
    std::optional<int32_t> SearchFile(CCtpDeviceConn* conn, bool p2p, uint32_t what,
                                      const std::string& from, const std::string& to);
    void StopAlarmSound();
    FirmwareTarget FirmwareTargetFor(CCtpDeviceConn* conn) const;

    // ---- notifications and timers (also driven by tests) ----
    void HandleNotification(int32_t code, void* object);
    void HandleAlarm(const CtpNotifyAlarmRecord& alarm);
    void TickAlarmRecordings();
    void TickReconnects();
    bool alarm_timer_running() const { return alarm_timer_ != 0; }
    // The library's callback: code 104 is taken (1); event 219 gets the
    // connection prepared by SetIncomingLogin, once; anything else 0.
    static intptr_t OnLibraryEvent(int32_t code, void* object);

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    CCtpChannelSession* Stream(CCtpDeviceConn* conn, int32_t channel, bool create);
    bool StartDirectRecording(CCtpDeviceConn* conn, CCtpChannelSession* session, int32_t channel,
                              const std::string& file);
    void WriteMeta(CCtpDeviceConn* conn, CCtpChannelSession* session, int32_t channel);
    std::string RecordingPath(CCtpDeviceConn* conn, int32_t channel, const std::tm& local) const;
    void StartAlarmTimer();
    void RemoteListing(CCtpDeviceConn* conn, uint32_t from, uint32_t to, int32_t* result);
    void LocalListing(uint32_t what, std::time_t from, std::time_t to, int32_t* result);

    CtpPanes& panes_;
    CtpHost host_;
    std::vector<std::unique_ptr<CCtpDeviceConn>> conns_;
    std::unique_ptr<CCtpDeviceConn> spare_incoming_;
    std::unique_ptr<CtpQtListener> listener_;
    std::unique_ptr<AlertSound> alert_;  // when the host plays no sound itself
    int alarm_timer_ = 0;
    int reconnect_timer_ = 0;
};

}  // namespace veltro
