// The client's wrapper of the scripting facade: one typed method per facade
// member the client calls, each an automation call by DISPID.
//
// The facade's stored properties (url, user, pwd, channel, newpwd, ...) name
// the device its next call acts on, and pages set them and call from several
// threads. So every sequence of puts and the call they prepare runs under one
// lock: a page takes a `Session` (which holds the lock for its life), puts
// the properties and makes the call, and no other thread's puts can slip in
// between -- a connection test or a password change never reaches another
// device. `Target` puts the four device properties in one go.
//
//   {
//       auto s = facade.Lock();
//       s.Target({sn, 0, user, pwd});
//       s.SetChannel(channel);
//       const int32_t handle = s.Play();
//   }
//
// A session is for a worker thread: its calls may take seconds (a connection
// attempt) and some end with work the facade hands to the GUI thread, so the
// GUI thread must not wait for the lock. The GUI thread's own calls that name
// no device (the wall's size) are the unlocked members of FacadeControl.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/automation/automation.h"

class QWidget;

namespace corvane::live {

// What Play answers when the device could not be shown (no link to it, no
// pane for it), and when the device refused the login.
inline constexpr int32_t kPlayFailed = -1;
inline constexpr int32_t kPlayLoginRefused = 107;

// The device the next call acts on.
struct FacadeTarget {
    std::string url;  // the device identifier (serial number, "Local<SN>", ...)
    int32_t urlport = 0;
    std::string user;
    std::string pwd;
};

class FacadeControl {
public:
    // Creates the facade by its ProgID (loading its module when nobody
    // registered it). Call on the GUI thread: the control is a widget. Null,
    // with the reason in `*error`, when it cannot be made.
    static std::unique_ptr<FacadeControl> Create(std::string* error = nullptr);
    // Over a control made elsewhere (tests).
    explicit FacadeControl(std::unique_ptr<platform::automation::Dispatch> control);
    ~FacadeControl();
    FacadeControl(const FacadeControl&) = delete;
    FacadeControl& operator=(const FacadeControl&) = delete;

    // The facade's window, for the live panel to hold.
    QWidget* widget() const;

    class Session;
    // Takes the facade's lock until the session goes.
    Session Lock();

    // GUI thread, no lock: the wall's size and its application.
    void SetScreenSize(int32_t width, int32_t height);
    void AboutBox();

    // The control itself (tests, the settings pages' record calls).
    platform::automation::Dispatch& dispatch() { return *control_; }

private:
    std::unique_ptr<platform::automation::Dispatch> control_;
    std::mutex mutex_;
};

class FacadeControl::Session {
public:
    Session(Session&&) = default;
    Session& operator=(Session&&) = delete;

    // Stored properties.
    void Target(const FacadeTarget& target);
    void SetUrl(const std::string& url);
    void SetUrlPort(int32_t port);
    void SetUser(const std::string& user);
    void SetPwd(const std::string& pwd);
    void SetChannel(int32_t channel);
    void SetCapturePath(const std::string& path);
    void SetRecordPath(const std::string& path);
    void SetCapturePath1(const std::string& thumbnail);
    void SetSever1(const std::string& host);
    void SetSever2(const std::string& host);
    void SetNewUser(const std::string& user);
    void SetNewPwd(const std::string& pwd);

    // Start-up and the wall.
    void SetInit(int32_t mode);
    int32_t InitServer();
    bool ShowWindow(int32_t panes);
    int32_t ShowIndex(int32_t pane);

    // Devices.
    int32_t Play();
    int32_t TestPlay();
    bool IsPlay();
    int32_t ConnectDevice();
    int32_t ModifyPwd();
    bool CaptureIndex(int32_t pane);
    bool StartRecordIndex(int32_t pane);
    bool StopRecordIndex(int32_t pane);
    // Releases the device shown in a pane.
    bool StopIndex(int32_t pane);

    // Pan, tilt and lens.
    bool PtzUp();
    bool PtzDown();
    bool PtzLeft();
    bool PtzRight();
    bool PtzJin();
    bool PtzYuan();
    bool PtzShen();
    bool PtzSu();
    bool PtzSmall();
    bool PtzBig();
    bool PtzStop();
    bool PtzStart();

    // Picture and stream.
    bool BrightAdd();
    bool ContrastAdd();
    bool SaturationAdd();
    bool HueAdd();
    bool SetHue(int32_t value);
    bool SetSaturation(int32_t value);
    bool SetBright(int32_t value);
    bool SetContrast(int32_t value);
    bool SetSpeed(int32_t value);
    // The selected pane's device colours: GetContrast asks the device and
    // keeps its answer; the other three read that answer.
    int32_t GetContrast();
    int32_t GetBright();
    int32_t GetSaturation();
    int32_t GetHue();
    bool SetHZ(int32_t sixty);
    bool SetFBL(int32_t stream);
    bool SetTrun(int32_t orientation);
    void SetWireLess();

    // Device settings: texts read, records written as their bytes.
    std::string GetDevBaseInfo();
    std::string GetDevMailInfo();
    std::string GetOSDInfo();
    std::string GetKVNetInfo();
    std::string GetKVTimeInfo();
    std::string GetMotionDetection();
    std::string GetI2ODetection();
    std::string GetCoverDetection();
    std::string GetTimingCapture();
    std::string GetTimingRecord();
    std::string GetCloudAlarmInfo();
    int32_t SetKVNetInfo(const platform::automation::Bytes& record);
    int32_t SetKVInitSet(const platform::automation::Bytes& record);
    int32_t SetKVTimeInfo(const platform::automation::Bytes& record);
    int32_t SetCloudAlarmInfo(const platform::automation::Bytes& record);
    int32_t SetSDRecordInf(const platform::automation::Bytes& record);
    std::string SearchKVLOGInf(const platform::automation::Bytes& query);
    // The plan list as the facade gives it: a byte block, or a result code.
    platform::automation::Variant GetSDRecordInf(int32_t which);
    int32_t SetSDKFormat();

private:
    friend class FacadeControl;
    Session(platform::automation::Dispatch& control, std::mutex& mutex)
        : control_(&control), lock_(mutex) {}
    template <class V>
    void Put(platform::automation::DispId id, V&& value);
    template <class R, class... A>
    R Call(platform::automation::DispId id, A&&... args);

    platform::automation::Dispatch* control_;
    std::unique_lock<std::mutex> lock_;
};

}  // namespace corvane::live
