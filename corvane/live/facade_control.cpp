/*
 * Turns typed C++ calls into automation calls on one control, each member addressed by its DISPID.
 * Create makes sure the control's class is registered and wraps a new object; Lock then hands out
 * a Session that holds mutex_ and points at that same control. The Session methods go through Put,
 * which stores a property, or Call, which invokes a member and returns its answer as the type
 * asked for. Nothing is cached on this side, so a call without arguments can rely only on what the
 * control already holds. That is why the puts come first, in the same session.
 */
#include "corvane/live/facade_control.h"

#include "corvane/live/control_modules.h"
#include "ombrel/ombrel.h"

namespace corvane::live {

namespace am = platform::automation;

// Fails in two separate places: the class cannot be registered, where EnsureControlClass writes
// the reason, or the registered class yields no object, where the text is set here. `error` may be
// null in both cases.
std::unique_ptr<FacadeControl> FacadeControl::Create(std::string* error) {
    if (!EnsureControlClass(ombrel::kProgId, kFacadeModule, error)) return nullptr;
    std::unique_ptr<am::Dispatch> control = am::ClassRegistry::process().create(ombrel::kProgId);
    if (!control) {
        if (error) *error = "the facade's class made no object";
        return nullptr;
    }
    return std::make_unique<FacadeControl>(std::move(control));
}

// Takes ownership of `control`, which must not be null: widget, Lock and the size calls
// dereference it without a check.
FacadeControl::FacadeControl(std::unique_ptr<am::Dispatch> control)
    : control_(std::move(control)) {}

FacadeControl::~FacadeControl() {
    // Nobody may still be in a session: their owners are joined first.
    std::lock_guard lock(mutex_);
    // Destroyed here, while mutex_ still exists. Members go in reverse order of declaration, so
    // without this reset the mutex would be gone before the control.
    control_.reset();
}

QWidget* FacadeControl::widget() const {
    return control_->widget();
}

// The Session constructor blocks until mutex_ is free. The mutex is not recursive, so a thread
// that still has a session must not call this again; it would wait for itself. The session also
// keeps a bare pointer to the control and must end before this object does.
FacadeControl::Session FacadeControl::Lock() {
    return Session(*control_, mutex_);
}

// Two separate puts, with nothing applied here. LivePanel's resizeEvent makes this call first,
// then AboutBox, then resizes the widget, and that order has to stay.
void FacadeControl::SetScreenSize(int32_t width, int32_t height) {
    am::put(*control_, ombrel::kScreenWidth, width);
    am::put(*control_, ombrel::kScreenHeight, height);
}

// Whatever the name suggests, LivePanel calls this on each resize right after SetScreenSize, to
// have the new size applied.
void FacadeControl::AboutBox() {
    am::call(*control_, ombrel::kAboutBox);
}

// Defined in this source file only, so the typed setters below are the way in for other files. A
// string setter passes a const reference through, leaving the caller's string unchanged.
template <class V>
void FacadeControl::Session::Put(am::DispId id, V&& value) {
    am::put(*control_, id, std::forward<V>(value));
}

// R cannot be deduced and is named at each use, as in Call<bool>; it has to suit what the facade's
// member answers. The arguments go out in the order given here.
template <class R, class... A>
R FacadeControl::Session::Call(am::DispId id, A&&... args) {
    return am::call<R>(*control_, id, std::forward<A>(args)...);
}

// Writes all four properties, defaults included, so an urlport left at 0 replaces the port of an
// earlier target. The channel is not among them: a caller whose next call needs one uses
// SetChannel as well.
void FacadeControl::Session::Target(const FacadeTarget& target) {
    SetUrl(target.url);
    SetUrlPort(target.urlport);
    SetUser(target.user);
    SetPwd(target.pwd);
}

void FacadeControl::Session::SetUrl(const std::string& value) {
    Put(ombrel::kUrl, value);
}

void FacadeControl::Session::SetUrlPort(int32_t value) {
    Put(ombrel::kUrlPort, value);
}

void FacadeControl::Session::SetUser(const std::string& value) {
    Put(ombrel::kUser, value);
}

void FacadeControl::Session::SetPwd(const std::string& value) {
    Put(ombrel::kPwd, value);
}

void FacadeControl::Session::SetChannel(int32_t value) {
    Put(ombrel::kChannel, value);
}

void FacadeControl::Session::SetCapturePath(const std::string& value) {
    Put(ombrel::kCapturePath, value);
}

void FacadeControl::Session::SetRecordPath(const std::string& value) {
    Put(ombrel::kRecordPath, value);
}

void FacadeControl::Session::SetCapturePath1(const std::string& value) {
    Put(ombrel::kCapturePath1, value);
}

void FacadeControl::Session::SetSever1(const std::string& value) {
    Put(ombrel::kSever1, value);
}

void FacadeControl::Session::SetSever2(const std::string& value) {
    Put(ombrel::kSever2, value);
}

void FacadeControl::Session::SetNewUser(const std::string& value) {
    Put(ombrel::kNewUser, value);
}

void FacadeControl::Session::SetNewPwd(const std::string& value) {
    Put(ombrel::kNewPwd, value);
}

// LivePanel calls this after SetInit and both server puts, and before the first ShowWindow.
int32_t FacadeControl::Session::InitServer() {
    return Call<int32_t>(ombrel::kInitServer);
}

// The answer is passed on untouched, so the caller has to compare it with both failure codes. A
// test for negative values alone catches kPlayFailed (-1) but takes kPlayLoginRefused (107) for a
// handle.
int32_t FacadeControl::Session::Play() {
    return Call<int32_t>(ombrel::kPlay);
}

int32_t FacadeControl::Session::TestPlay() {
    return Call<int32_t>(ombrel::kTestPlay);
}

int32_t FacadeControl::Session::GetContrast() {
    return Call<int32_t>(ombrel::kGetContrast);
}

int32_t FacadeControl::Session::GetBright() {
    return Call<int32_t>(ombrel::kGetBright);
}

int32_t FacadeControl::Session::GetSaturation() {
    return Call<int32_t>(ombrel::kGetSaturation);
}

int32_t FacadeControl::Session::GetHue() {
    return Call<int32_t>(ombrel::kGetHue);
}

bool FacadeControl::Session::IsPlay() {
    return Call<bool>(ombrel::kIsPlay);
}

int32_t FacadeControl::Session::ConnectDevice() {
    return Call<int32_t>(ombrel::kConnectDevice);
}

// Sends no arguments: the device, its login and the new password must have been put earlier in
// this same session, or the call acts on whatever was stored last.
int32_t FacadeControl::Session::ModifyPwd() {
    return Call<int32_t>(ombrel::kModifyPwd);
}

// The pan, tilt and lens commands carry no pane, speed or duration; the bool is the facade's own
// answer, handed on as it is.
bool FacadeControl::Session::PtzUp() {
    return Call<bool>(ombrel::kPtzUp);
}

bool FacadeControl::Session::PtzDown() {
    return Call<bool>(ombrel::kPtzDown);
}

bool FacadeControl::Session::PtzLeft() {
    return Call<bool>(ombrel::kPtzLeft);
}

bool FacadeControl::Session::PtzRight() {
    return Call<bool>(ombrel::kPtzRight);
}

bool FacadeControl::Session::PtzJin() {
    return Call<bool>(ombrel::kPtzJin);
}

bool FacadeControl::Session::PtzYuan() {
    return Call<bool>(ombrel::kPtzYuan);
}

bool FacadeControl::Session::PtzShen() {
    return Call<bool>(ombrel::kPtzShen);
}

bool FacadeControl::Session::PtzSu() {
    return Call<bool>(ombrel::kPtzSu);
}

bool FacadeControl::Session::PtzSmall() {
    return Call<bool>(ombrel::kPtzSmall);
}

bool FacadeControl::Session::PtzBig() {
    return Call<bool>(ombrel::kPtzBig);
}

bool FacadeControl::Session::PtzStop() {
    return Call<bool>(ombrel::kPtzStop);
}

bool FacadeControl::Session::PtzStart() {
    return Call<bool>(ombrel::kPtzStart);
}

// The four Add calls pass no amount, whereas SetBright, SetContrast, SetSaturation and SetHue pass
// a value. No range is checked here for either kind.
bool FacadeControl::Session::BrightAdd() {
    return Call<bool>(ombrel::kBrightAdd);
}

bool FacadeControl::Session::ContrastAdd() {
    return Call<bool>(ombrel::kContrastAdd);
}

bool FacadeControl::Session::SaturationAdd() {
    return Call<bool>(ombrel::kSaturationAdd);
}

bool FacadeControl::Session::HueAdd() {
    return Call<bool>(ombrel::kHueAdd);
}

// Returns nothing, so a caller gets no result code to check, unlike with SetSDKFormat below.
void FacadeControl::Session::SetWireLess() {
    Call<void>(ombrel::kSetWireLess);
}

int32_t FacadeControl::Session::SetSDKFormat() {
    return Call<int32_t>(ombrel::kSetSDKFormat);
}

// This and the other text getters return an own string, which stays valid after the session ends.
// The text is not parsed or checked for being empty.
std::string FacadeControl::Session::GetDevBaseInfo() {
    return Call<std::string>(ombrel::kGetDevBaseInfo);
}

std::string FacadeControl::Session::GetDevMailInfo() {
    return Call<std::string>(ombrel::kGetDevMailInfo);
}

std::string FacadeControl::Session::GetOSDInfo() {
    return Call<std::string>(ombrel::kGetOSDInfo);
}

std::string FacadeControl::Session::GetKVNetInfo() {
    return Call<std::string>(ombrel::kGetKVNetInfo);
}

std::string FacadeControl::Session::GetKVTimeInfo() {
    return Call<std::string>(ombrel::kGetKVTimeInfo);
}

std::string FacadeControl::Session::GetMotionDetection() {
    return Call<std::string>(ombrel::kGetMotionDetection);
}

std::string FacadeControl::Session::GetI2ODetection() {
    return Call<std::string>(ombrel::kGetI2ODetection);
}

std::string FacadeControl::Session::GetCoverDetection() {
    return Call<std::string>(ombrel::kGetCoverDetection);
}

std::string FacadeControl::Session::GetTimingCapture() {
    return Call<std::string>(ombrel::kGetTimingCapture);
}

std::string FacadeControl::Session::GetTimingRecord() {
    return Call<std::string>(ombrel::kGetTimingRecord);
}

std::string FacadeControl::Session::GetCloudAlarmInfo() {
    return Call<std::string>(ombrel::kGetCloudAlarmInfo);
}

void FacadeControl::Session::SetInit(int32_t mode) {
    Call<void>(ombrel::kSetInit, mode);
}

// Takes a number of panes, 1 for the single pane LivePanel starts with, while the Index methods
// below take a pane's position, counted from 0 in LivePanel's stop loop.
bool FacadeControl::Session::ShowWindow(int32_t panes) {
    return Call<bool>(ombrel::kShowWindow, panes);
}

int32_t FacadeControl::Session::ShowIndex(int32_t pane) {
    return Call<int32_t>(ombrel::kShowIndex, pane);
}

bool FacadeControl::Session::CaptureIndex(int32_t pane) {
    return Call<bool>(ombrel::kCaptureIndex, pane);
}

bool FacadeControl::Session::StartRecordIndex(int32_t pane) {
    return Call<bool>(ombrel::kStartRecordIndex, pane);
}

bool FacadeControl::Session::StopRecordIndex(int32_t pane) {
    return Call<bool>(ombrel::kStopRecordIndex, pane);
}

// StopAllSessions calls StopRecordIndex for its whole range of panes before the first StopIndex,
// so that recordings are closed while their devices are still held.
bool FacadeControl::Session::StopIndex(int32_t pane) {
    return Call<bool>(ombrel::kStopIndex, pane);
}

bool FacadeControl::Session::SetHue(int32_t value) {
    return Call<bool>(ombrel::kSetHue, value);
}

bool FacadeControl::Session::SetSaturation(int32_t value) {
    return Call<bool>(ombrel::kSetSaturation, value);
}

bool FacadeControl::Session::SetBright(int32_t value) {
    return Call<bool>(ombrel::kSetBright, value);
}

bool FacadeControl::Session::SetContrast(int32_t value) {
    return Call<bool>(ombrel::kSetContrast, value);
}

bool FacadeControl::Session::SetSpeed(int32_t value) {
    return Call<bool>(ombrel::kSetSpeed, value);
}

bool FacadeControl::Session::SetHZ(int32_t sixty) {
    return Call<bool>(ombrel::kSetHZ, sixty);
}

bool FacadeControl::Session::SetFBL(int32_t stream) {
    return Call<bool>(ombrel::kSetFBL, stream);
}

bool FacadeControl::Session::SetTrun(int32_t orientation) {
    return Call<bool>(ombrel::kSetTrun, orientation);
}

// Left as a Variant because the answer has two possible forms; a fixed R would settle on one
// before the caller has looked at which it got.
platform::automation::Variant FacadeControl::Session::GetSDRecordInf(int32_t which) {
    return Call<platform::automation::Variant>(ombrel::kGetSDRecordInf, which);
}

// The record setters hand the bytes on as they are, with neither length nor layout checked, so the
// caller must build the record exactly. The int32_t is the facade's answer, not interpreted here.
int32_t FacadeControl::Session::SetKVNetInfo(const am::Bytes& record) {
    return Call<int32_t>(ombrel::kSetKVNetInfo, record);
}

int32_t FacadeControl::Session::SetKVInitSet(const am::Bytes& record) {
    return Call<int32_t>(ombrel::kSetKVInitSet, record);
}

int32_t FacadeControl::Session::SetKVTimeInfo(const am::Bytes& record) {
    return Call<int32_t>(ombrel::kSetKVTimeInfo, record);
}

int32_t FacadeControl::Session::SetCloudAlarmInfo(const am::Bytes& record) {
    return Call<int32_t>(ombrel::kSetCloudAlarmInfo, record);
}

int32_t FacadeControl::Session::SetSDRecordInf(const am::Bytes& record) {
    return Call<int32_t>(ombrel::kSetSDRecordInf, record);
}

// Here the bytes are a query and the answer is text, unlike the record setters above, which return
// a number.
std::string FacadeControl::Session::SearchKVLOGInf(const am::Bytes& record) {
    return Call<std::string>(ombrel::kSearchKVLOGInf, record);
}

}  // namespace corvane::live
