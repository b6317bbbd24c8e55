// The CTP branches of the per-device members. Every branch first requires
// the connection to be logged in; "the stream" is the main session of
// channel 0.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "common/decoder/picture_flip.h"
#include "veltro/ctp/ctp_path.h"
#include "veltro/ctp/device_text.h"

namespace veltro {

namespace {

constexpr uint32_t kDisplayWholeWindow = 0;
constexpr uint32_t kDisplayNativeCentred = 1;
constexpr int32_t kNormPal = 0;
constexpr int32_t kNormNtsc = 1;
// The two values that SetHue takes; they choose a video norm and are not hue levels.
constexpr int32_t kSetHuePal = 100;
constexpr int32_t kSetHueNtsc = 101;

bool usable(const CCtpDeviceConn* conn) {
    return conn && conn->logged_in();
}

}  // namespace

// Prepares the stream completely (label, medium, display mode, window) before starting it. The
// result is that of Start, so a stream that is already running leaves it at -1, where StartSession
// would give 0.
int32_t CtpPath::ShowVideo(CCtpDeviceConn* conn, int32_t pane, std::string* thumbnail_path) {
    CCtpChannelSession* stream = Stream(conn, 0, true);
    if (!stream) return -1;
    panes_.SetLabel(pane, kDirectLabel);
    stream->SelectVideoMedium(kVideoMediumThird);
    stream->SetDisplayMode(kDisplayWholeWindow);
    // A pane without a window skips the attachment, and the stream is started all the same.
    if (QWidget* window = panes_.PaneWindow(pane)) {
        // No render thread to be had: nothing would show the stream, which
        // is not started.
        if (stream->AttachWindow(window) == 0 && !stream->Rendering()) return -1;
    }
    int32_t result = -1;
    if (!stream->started()) result = stream->Start();
    // The path is used up by the request: clearing the caller's string keeps a later call with the
    // same variable from asking again.
    if (thumbnail_path && !thumbnail_path->empty()) {
        stream->RequestSnapshot(*thumbnail_path);
        thumbnail_path->clear();
    }
    return result;
}

int32_t CtpPath::StartSession(CCtpDeviceConn* conn) {
    CCtpChannelSession* stream = Stream(conn, 0, true);
    if (!stream) return -1;
    return stream->started() ? 0 : stream->Start();
}

void CtpPath::StopSession(CCtpDeviceConn* conn) {
    // With create false, stopping never opens a session just to close it.
    if (CCtpChannelSession* stream = Stream(conn, 0, false)) stream->Stop();
}

uint32_t CtpPath::GetSessionState(CCtpDeviceConn* conn) {
    CCtpChannelSession* stream = Stream(conn, 0, false);
    if (!stream || !stream->started()) return 0;
    const uint32_t state = static_cast<uint32_t>(ZKS_SessionGetState(stream->handle()));
    // Packs two values into one: the session state in the low 16 bits, the stream's flags above
    // them. State 3 with flags 2 gives 0x00020003.
    return (state & 0xFFFFu) | (stream->Flags() << 16);
}

void CtpPath::Vocalize(CCtpDeviceConn* conn) {
    if (CCtpChannelSession* stream = Stream(conn, 0, false))
        stream->StartSound(host_.sound_backend);
}

void CtpPath::Mute(CCtpDeviceConn* conn) {
    CCtpChannelSession* stream = Stream(conn, 0, false);
    if (stream && stream->started()) stream->StopSound();
}

int32_t CtpPath::StartTalkback(CCtpDeviceConn* conn) {
    return usable(conn) ? CTPStartTalkback(conn->handle()) : 0;
}

// Asks for a connection but not for a login, so the stop still reaches the library after the login
// is gone.
int32_t CtpPath::StopTalkback(CCtpDeviceConn* conn) {
    return conn ? CTPStopTalkback(conn->handle()) : 0;
}

int32_t CtpPath::PTZControl(CCtpDeviceConn* conn, int32_t chn, int32_t code, int32_t para1,
                            int32_t para2) {
    if (!usable(conn)) return -1;
    return CTPPTZCommand(conn->handle(), chn, code, para1, para2, nullptr);
}

// Takes the action either as a number or as a name, told apart by the first character of `code`.
// Refused texts and a missing login both give -1 before anything is sent.
int32_t CtpPath::PTZControlEx(CCtpDeviceConn* conn, int32_t chn, const std::string& code,
                              const std::string& para1, uint32_t para2) {
    if (!usable(conn)) return -1;
    // Both texts become part of the command line.
    if (!IsSafeDeviceText(code) || !IsSafeDeviceText(para1)) return -1;
    CtpPtzTexts texts{};
    int32_t action = 0;
    int32_t second = 0;
    // Text that does not begin with a number counts as 0.
    int32_t parameter = std::atoi(para1.c_str());
    if (!code.empty() && std::isdigit(static_cast<unsigned char>(code[0]))) {
        action = std::atoi(code.c_str());
        // The second parameter goes only with actions below the limit: action 43 passes para2 on,
        // action 44 sends 0.
        if (action < kPtzPara2Limit) second = static_cast<int32_t>(para2);
    } else if (!code.empty()) {
        // The pointers borrow from the caller's strings, which stay alive until the command below
        // returns. The numeric action stays 0 beside a name.
        texts.action_name = code.c_str();
        // A named action takes its parameter as the text itself.
        texts.data = reinterpret_cast<const uint8_t*>(para1.c_str());
        parameter = 0;
    }
    return CTPPTZCommand(conn->handle(), chn, action, parameter, second, &texts);
}

void CtpPath::Rotate(CCtpDeviceConn* conn, uint32_t rot) {
    CCtpChannelSession* stream = Stream(conn, 0, false);
    if (!stream) return;
    // Only one mirror is active at a time, and asking for the active one again clears it. From
    // none, rot 1 gives horizontal, rot 2 then replaces it with vertical, and a second rot 2
    // returns to none.
    const uint32_t mirror = rot <= 1 ? decoder::kFlipHorizontal : decoder::kFlipVertical;
    stream->SetFlip(stream->flip() == mirror ? decoder::kFlipNone : mirror);
}

int32_t CtpPath::SetZoom(CCtpDeviceConn* conn, int32_t zoom) {
    if (!usable(conn)) return -1;
    // Reads the channel's settings first, because the write sends the whole structure: without the
    // read the other fields would go out as zeros.
    CtpVChnInfo info{};
    int32_t r = CTPGetVChnInfo(conn->handle(), 0, &info);
    if (r != 0) return r;
    info.resolution = zoom;
    return CTPSetVChnInfo(conn->handle(), 0, &info);
}

void CtpPath::SetZoom2(CCtpDeviceConn* conn, int32_t zoom) {
    CCtpChannelSession* stream = Stream(conn, 0, false);
    if (!stream) return;
    // The medium and display mode are chosen before the restart, so that the new start runs with
    // them. A stream that was stopped is started too.
    stream->SelectVideoMedium(zoom == 0   ? kVideoMediumMain
                              : zoom == 1 ? kVideoMediumSub
                                          : kVideoMediumThird);
    stream->SetDisplayMode(kDisplayNativeCentred);
    stream->Stop();
    stream->Start();
}

int32_t CtpPath::SetHue(CCtpDeviceConn* conn, int32_t value) {
    if (!usable(conn) || (value != kSetHuePal && value != kSetHueNtsc)) return -1;
    CtpVChnInfo info{};
    int32_t r = CTPGetVChnInfo(conn->handle(), 0, &info);
    if (r != 0) return r;
    // The write also marks the channel active, besides changing its norm.
    info.active = 1;
    info.norm = value == kSetHuePal ? kNormPal : kNormNtsc;
    return CTPSetVChnInfo(conn->handle(), 0, &info);
}

int32_t CtpPath::GetHZ(CCtpDeviceConn* conn) {
    if (!usable(conn)) return -1;
    CtpVChnInfo info{};
    // Gives the norm code, 0 for PAL and 1 for NTSC, not a frequency in hertz.
    return CTPGetVChnInfo(conn->handle(), 0, &info) == 0 ? info.norm : -1;
}

namespace {

// The field is picked at compile time, so the four getters below share one query and one error
// value, -1. Each call asks for all the colour values afresh.
template <int32_t CtpVideoColor::*Field>
int32_t color_of(CCtpDeviceConn* conn) {
    if (!usable(conn)) return -1;
    CtpVideoColor color{};
    return CTPGetVideoColor(conn->handle(), 0, &color) == 0 ? color.*Field : -1;
}

}  // namespace

int32_t CtpPath::GetBright(CCtpDeviceConn* conn) {
    return color_of<&CtpVideoColor::brightness>(conn);
}
int32_t CtpPath::GetContrast(CCtpDeviceConn* conn) {
    return color_of<&CtpVideoColor::contrast>(conn);
}
int32_t CtpPath::GetSaturation(CCtpDeviceConn* conn) {
    return color_of<&CtpVideoColor::saturation>(conn);
}
int32_t CtpPath::GetHue(CCtpDeviceConn* conn) {
    return color_of<&CtpVideoColor::hue>(conn);
}

// Works in order: get the stream, start it if needed, start the recording, then mark the pane. The
// channel argument is ignored; channel 0 is recorded.
int32_t CtpPath::StartRecordFile(CCtpDeviceConn* conn, int32_t /*chn*/, const std::string& file) {
    // Reports 1 only for a recording that runs: without a login or a stream
    // nothing records.
    CCtpChannelSession* stream = Stream(conn, 0, true);
    if (!stream) return 0;
    if (!stream->started() && stream->Start() != 0) return 0;
    if (!StartDirectRecording(conn, stream, 0, file)) return 0;
    const int32_t pane = panes_.PaneShowing(conn);
    // A connection that no pane shows gets no mark, but its recording still counts as running.
    if (pane >= 0) panes_.SetRecordingMark(pane, true);
    return 1;
}

// Outputs count from 0, so with 4 of them 0 to 3 are passed on; a higher number is dropped
// silently.
void CtpPath::SignalAO(CCtpDeviceConn* conn, uint16_t aochn) {
    if (!usable(conn)) return;
    // The library refuses it (7) without configuration rights.
    if (aochn < conn->device_info().alarm_outputs) CTPSignalOut(conn->handle(), aochn);
}

int32_t CtpPath::Relay485(CCtpDeviceConn* conn, std::span<const uint8_t> bytes) {
    if (!conn) return -1;
    // Exactly 200 bytes still pass; 201 give -2.
    if (bytes.size() > kRelay485MaxBytes) return -2;
    return CTPRelay485(conn->handle(), bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string CtpPath::GetCurIndexUrl(const CCtpDeviceConn* conn) const {
    return conn ? conn->host() : std::string();
}

int32_t CtpPath::GetCurIndexUrlport(const CCtpDeviceConn* conn) const {
    return conn ? conn->port() : 0;
}

}  // namespace veltro
