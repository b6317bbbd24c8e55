// The members that are served: each row forwards to the class that serves
// it. Members that touch the control's windows run on the GUI thread
// (`OnGui`); the others run on the caller's thread.
#include <algorithm>
#include <mutex>
#include <optional>
#include <span>

#include "veltro/control/control_parts.h"
#include "veltro/control/member_bindings.h"
#include "veltro/veltro.h"

namespace veltro::control {
namespace {

using platform::automation::Args;
using platform::automation::Kind;
using platform::automation::Variant;

// A row is found by its DISPID and its kind together, so these constants are half of the key: a
// property that can be written has a kGet and a kPut row under the same DISPID, as kCapturePath
// does, while kVideoPath has a kGet row alone.
constexpr Kind kMethod = Kind::Method;
constexpr Kind kGet = Kind::Get;
constexpr Kind kPut = Kind::Put;

// Makes the row that reads one colour property. The handler lives on in the list of rows after
// this call, so it holds a copy of `which`; a reference would dangle as soon as the function
// returned.
MemberBinding colour_get(int32_t dispid, ColourProperty which) {
    return {dispid, kGet, [which](CVeltroCtrl& c, Args) {
                // Colour asks the split view when there is one and the kept value otherwise, which
                // is why it runs on the GUI thread. The answer can change form after InitFor: a
                // kDragVideoPane value put as 5 reads as 5 while no view exists, and as 1 or 0
                // once the view answers. The inner lambda may capture by reference because OnGui
                // returns only after it has run.
                return Variant(c.OnGui([&] { return c.Colour(which); }));
            }};
}

// Makes the matching put row, with the new value in a[0]. The value is kept even before InitFor
// and handed to the view when that is created. It is read as 0x00BBGGRR: 0x00422921 has the low
// byte 0x21, then 0x29, then 0x42, and reaches the view as RGB(33, 41, 66). For kDragVideoPane any
// value but 0 means allowed.
MemberBinding colour_put(int32_t dispid, ColourProperty which) {
    return {dispid, kPut, [which](CVeltroCtrl& c, Args a) {
                c.OnGui([&] { c.SetColour(which, a[0].ui4()); });
                return Variant();
            }};
}

}  // namespace

// Gives the handlers that build_table looks up for the declared rows. The lookup takes the first
// row with the right DISPID and kind, so a second row for the same pair would never be called;
// otherwise the order of the rows has no meaning. Arguments are read by position and type, so a[n]
// and its accessor have to follow the member's declared argument list, and a change there needs
// the same change here.
std::span<const MemberBinding> WiredMembers() {
    static const std::vector<MemberBinding> rows = {
        // Properties.
        colour_get(property::kBackgroundColor, ColourProperty::kBackground),
        colour_put(property::kBackgroundColor, ColourProperty::kBackground),
        colour_get(property::kBorderColor, ColourProperty::kBorder),
        colour_put(property::kBorderColor, ColourProperty::kBorder),
        colour_get(property::kDragoverColor, ColourProperty::kDragover),
        colour_put(property::kDragoverColor, ColourProperty::kDragover),
        colour_get(property::kDragVideoPane, ColourProperty::kDragVideoPane),
        colour_put(property::kDragVideoPane, ColourProperty::kDragVideoPane),
        colour_get(property::kHighlightColor, ColourProperty::kHighlight),
        colour_put(property::kHighlightColor, ColourProperty::kHighlight),
        {property::kPicturePath, kGet,
         [](CVeltroCtrl& c, Args) { return Variant(c.PicturePath()); }},
        {property::kVideoPath, kGet, [](CVeltroCtrl& c, Args) { return Variant(c.VideoPath()); }},
        {property::kCapturePath, kGet,
         [](CVeltroCtrl& c, Args) { return Variant(c.OnGui([&] { return c.CapturePath(); })); }},
        {property::kCapturePath, kPut,
         [](CVeltroCtrl& c, Args a) {
             // The folder is a plain string without a lock. The get and the put both go to the GUI
             // thread, so a get from one thread cannot overlap a put from another; the put also
             // reaches the split view, which belongs to that thread.
             c.OnGui([&] { c.SetCapturePath(a[0].str()); });
             return Variant();
         }},
        {property::kRecordPath, kGet,
         [](CVeltroCtrl& c, Args) { return Variant(c.OnGui([&] { return c.RecordPath(); })); }},
        {property::kRecordPath, kPut,
         [](CVeltroCtrl& c, Args a) {
             c.OnGui([&] { c.SetRecordPath(a[0].str()); });
             return Variant();
         }},

        // The control's own methods.
        {method::kDisconnectServer, kMethod,
         // A device is released by StopSession(100, 100, pane) instead.
         [](CVeltroCtrl&, Args) { return Variant(); }},
        {method::kGetActiveVChnMask, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.GetActiveVChnMask(a[0].ui4())); }},
        {method::kInitFor, kMethod,
         [](CVeltroCtrl& c, Args a) {
             // Widgets may be created on the GUI thread only. The caller waits until InitFor is
             // through, so after InitFor(0) or InitFor(1) a SplitView call that follows already
             // finds the view. The answer is empty in each mode and does not say whether anything
             // was created or kept.
             c.OnGui([&] { c.InitFor(a[0].i4()); });
             return Variant();
         }},
        {method::kSelectPictureDirectory, kMethod,
         [](CVeltroCtrl& c, Args) {
             // The caller waits for as long as the folder choice is open. Cancel, an empty choice
             // and a stored folder all give the same empty answer, so a host that wants the folder
             // reads kPicturePath afterwards.
             c.OnGui([&] { c.SelectPictureDirectory(); });
             return Variant();
         }},
        {method::kSelectVideoDirectory, kMethod,
         [](CVeltroCtrl& c, Args) {
             c.OnGui([&] { c.SelectVideoDirectory(); });
             return Variant();
         }},
        {method::kSetEventListener, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.SetEventListener(a[0].ui4(), a[1].ui4());
             return Variant();
         }},
        {method::kSetKvInfo, kMethod,
         // Kept for hosts that still call it; it changes nothing.
         [](CVeltroCtrl&, Args) { return Variant(uint32_t{0}); }},
        {method::kGetSearchListRecord1, kMethod,
         // Kept for hosts that still call it; it searches nothing.
         [](CVeltroCtrl&, Args) { return Variant(int32_t{1}); }},
        {method::kExitScreen, kMethod, [](CVeltroCtrl&, Args) { return Variant(); }},

        // The split view.
        {method::kGetSelectedPane, kMethod,
         [](CVeltroCtrl& c, Args) {
             return Variant(c.OnGui([&] { return c.GetSelectedPane(); }));
         }},
        {method::kSplitView, kMethod,
         [](CVeltroCtrl& c, Args a) {
             // Rows come first, then columns: SplitView(2, 3) asks for 2 rows of 3 panes. Without
             // a split view the call does nothing and still answers empty, so InitFor(0) or
             // InitFor(1) has to come first.
             c.OnGui([&] { c.SplitView(a[0].i4(), a[1].i4()); });
             return Variant();
         }},
        {method::kFullScreen, kMethod,
         [](CVeltroCtrl& c, Args) {
             c.OnGui([&] { c.FullScreen(); });
             return Variant();
         }},

        // The device slots: connections, panes and devices. Each member runs
        // on the caller's thread; the slots hand pane work to the GUI
        // thread themselves.
        {method::kConnectServer, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->ConnectServer(a[0].str(), a[1].str(), a[2].ui2(), a[3].str(), a[4].str())); }},
        {method::kDeleteFile, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->DeleteFile(a[0].ui4(), a[1].ui4(), a[2].str())); }},
        {method::kGetSessionState, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->GetSessionState(a[0].ui4(), a[1].ui4(), a[2].ui4())); }},
        {method::kGetSessionState2, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->GetSessionState2()); }},
        {method::kMute, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->Mute(a[0].ui4(), a[1].ui4())); }},
        {method::kMute2, kMethod,
         [](CVeltroCtrl& c, Args) {
             // A slot member without a result cannot be wrapped in Variant(...), so this row and
             // the others like it make the call first and then return an empty Variant. The host
             // cannot tell from that answer whether anything happened.
             c.parts().device_slots->Mute2();
             return Variant();
         }},
        {method::kPTZControl, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().device_slots->PTZControl(a[0].ui4(), a[1].ui4(), a[2].ui4(), a[3].ui4(), a[4].ui4());
             return Variant();
         }},
        {method::kPTZControl2, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().device_slots->PTZControl2(a[0].ui4(), a[1].ui4(), a[2].ui4());
             return Variant();
         }},
        {method::kRotate, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().device_slots->Rotate(a[0].ui4(), a[1].ui4());
             return Variant();
         }},
        {method::kRotate2, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().device_slots->Rotate2(a[0].ui4());
             return Variant();
         }},
        {method::kSetZoom, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().device_slots->SetZoom(a[0].ui4(), a[1].ui4());
             return Variant();
         }},
        {method::kSetZoom2, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().device_slots->SetZoom2(a[0].ui4());
             return Variant();
         }},
        {method::kShowVideo, kMethod,
         // Without the split view the slots find no pane and answer -1.
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().device_slots->ShowVideo(a[0].ui4(), a[1].i4(), a[2].ui4(), a[3].i4()));
         }},
        {method::kShowVideo2, kMethod,
         // Without the split view the slots find no pane and answer -1.
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().device_slots->ShowVideo2(a[0].ui4()));
         }},
        {method::kSnapshot, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->Snapshot(a[0].ui4(), a[1].ui4(), a[2].str())); }},
        {method::kSnapshot2, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->Snapshot2()); }},
        {method::kStartRecord, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->StartRecord(a[0].ui4(), a[1].ui4())); }},
        {method::kStartRecord2, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->StartRecord2()); }},
        {method::kStartSession, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->StartSession(a[0].ui4(), a[1].ui4(), a[2].ui4())); }},
        {method::kStartSession2, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->StartSession2()); }},
        {method::kStartTalkback, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->StartTalkback(a[0].ui4())); }},
        {method::kStopRecord, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->StopRecord(a[0].ui4(), a[1].ui4())); }},
        {method::kStopRecord2, kMethod,
         [](CVeltroCtrl& c, Args) {
             c.parts().device_slots->StopRecord2();
             return Variant();
         }},
        {method::kStopSession, kMethod,
         [](CVeltroCtrl& c, Args a) {
             // The three values go through as they are, also in the form StopSession(100, 100,
             // pane) that releases a device. That case is told apart in the slots, not in this
             // row.
             c.parts().device_slots->StopSession(a[0].ui4(), a[1].ui4(), a[2].ui4());
             return Variant();
         }},
        {method::kStopSession2, kMethod,
         [](CVeltroCtrl& c, Args) {
             c.parts().device_slots->StopSession2();
             return Variant();
         }},
        {method::kStopTalkback, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->StopTalkback(a[0].ui4())); }},
        {method::kVocalize, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->Vocalize(a[0].ui4(), a[1].ui4())); }},
        {method::kVocalize2, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->Vocalize2()); }},
        {method::kStartRecordFile, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->StartRecordFile(a[0].ui4(), a[1].ui4(), a[2].str())); }},
        {method::kIsPlay, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->IsPlay()); }},
        {method::kGetCurIndexUrl, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->GetCurIndexUrl()); }},
        {method::kCaptureIndex, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->CaptureIndex(a[0].i4())); }},
        {method::kStartRecordIndex, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->StartRecordIndex(a[0].i4())); }},
        {method::kStopRecordIndex, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->StopRecordIndex(a[0].i4())); }},
        {method::kConnectServers, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->ConnectServers(a[0].str(), a[1].str(), a[2].ui2(), a[3].str(), a[4].str())); }},
        {method::kGetContrast, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->GetContrast()); }},
        {method::kGetBright, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->GetBright()); }},
        {method::kGetHZ, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->GetHZ()); }},
        {method::kSetServerAdr, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.parts().device_slots->SetServerAdr(a[0].str(), a[1].str())); }},
        {method::kSetIsControlAll, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().device_slots->SetIsControlAll(a[0].boolean());
             return Variant();
         }},
        {method::kGetHue, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->GetHue()); }},
        {method::kGetSaturation, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().device_slots->GetSaturation()); }},
        {method::kSetHue, kMethod,
         // 100 and 101 are the mains frequency of the shown devices; any
         // other value but 1000 is the hue the settings device gets next.
         [](CVeltroCtrl& c, Args a) {
             // The row does not sort the values: 100 goes to the settings bridge as well as to the
             // slots, and an ordinary hue such as 30 goes to the slots too, so each part has to
             // tell its own values from the other's.
             c.parts().device_slots->SetHue(a[0].i4());
             c.parts().settings.SetHue(a[0].i4());
             return Variant();
         }},

        {method::kSetWireLess, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().device_slots->SetWireLess(a[0].str(), a[1].str(), a[2].ui2(), a[3].str(),
                                                 a[4].str());
             return Variant();
         }},

        // The direct CTP path's members. No slot holds a direct connection,
        // so each acts on none: a P2P device gets the P2P answer.
        {method::kPTZControlEx, kMethod,
         [](CVeltroCtrl& c, Args a) {
             // a[0] is not read; the null stands where a direct connection would go. The other
             // arguments keep their places in the call.
             c.parts().ctp->PTZControlEx(nullptr, a[1].i4(), a[2].str(), a[3].str(), a[4].ui4());
             return Variant();
         }},
        {method::kPTZControlEx2, kMethod,
         [](CVeltroCtrl& c, Args a) {
             // The same call for the form with three arguments: 0 takes the place of the number
             // that PTZControlEx has in a[1], and the two strings and the last number move from
             // a[2], a[3], a[4] to a[0], a[1], a[2].
             c.parts().ctp->PTZControlEx(nullptr, 0, a[0].str(), a[1].str(), a[2].ui4());
             return Variant();
         }},
        {method::kSignalAO, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().ctp->SignalAO(nullptr, a[1].ui2());
             return Variant();
         }},
        {method::kRelay485, kMethod,
         // The block holds the bytes to send; uLen of them are sent.
         [](CVeltroCtrl& c, Args a) {
             const platform::automation::Bytes& bytes = a[2].bytes();
             // Takes the smaller of the block's size and uLen, so the span cannot run past the
             // block: 8 bytes with uLen 20 give 8, with uLen 5 they give 5, and an empty block or
             // uLen 0 gives an empty span. The type is written out because std::min needs both
             // sides in one type.
             const size_t count = std::min<size_t>(bytes.size(), a[3].ui4());
             return Variant(
                 c.parts().ctp->Relay485(nullptr, std::span<const uint8_t>(bytes.data(), count)));
         }},
        {method::kGetCurIndexUrlport, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().ctp->GetCurIndexUrlport(nullptr)); }},
        {method::kSearchFile, kMethod,
         // A date that cannot be read answers -1.
         [](CVeltroCtrl& c, Args a) {
             // Only whether the slots have a device for a[0] matters here; the pointer itself is
             // not kept. The search gets a null connection in either case, and this flag is how it
             // learns that a P2P device is there.
             const bool p2p = c.parts().device_slots->Device(a[0].ui4()) != nullptr;
             const std::optional<int32_t> found =
                 c.parts().ctp->SearchFile(nullptr, p2p, a[1].ui4(), a[2].str(), a[3].str());
             // An empty optional becomes -1 and a value is passed on as it is, so a result of 0
             // stays 0 and is not mixed up with a date that could not be read.
             return Variant(found.value_or(-1));
         }},
        {method::kStopAlarmSound, kMethod,
         [](CVeltroCtrl& c, Args) {
             // The one member of the direct path's group that goes through OnGui. The caller waits
             // for the GUI thread here, while the rows above it do their work on the caller's own
             // thread.
             c.OnGui([&] { c.parts().ctp->StopAlarmSound(); });
             return Variant();
         }},

        // Playback: the record search on a playback device and the player
        // window.
        {method::kGetSearchListRecord, kMethod,
         [](CVeltroCtrl& c, Args a) {
             // The last argument is a byte block. The result holds either the list's bytes or a
             // number, and the steps below turn whichever is there into the Variant the host gets.
             // It is not const, so that the list can be moved out instead of copied.
             PlaybackMembers::SearchResult found = c.parts().playback.GetSearchListRecord(
                 a[0].str(), a[1].str(), a[2].str(), a[3].str(), a[4].bytes());
             // get_if gives null when the result holds no list, so the test and the access are one
             // step. An empty list still counts as a list and goes out as a block of no bytes, not
             // as a number.
             if (auto* list = std::get_if<std::vector<uint8_t>>(&found))
                 return Variant(std::move(*list));
             // Reached only when there is no list. std::get throws if the number is not there
             // either, so a further alternative in SearchResult would need a branch of its own.
             return Variant(std::get<int32_t>(found));
         }},
        {method::kPlayFile, kMethod,
         [](CVeltroCtrl& c, Args a) {
             // The playback rows stay on the caller's thread and do not go through OnGui. The
             // window they play in is handed to the playback part by CreatePlaybackWindow, that is
             // by InitFor(101).
             c.parts().playback.PlayFile(a[0].ui4(), a[1].ui4(), a[2].str());
             return Variant();
         }},
        {method::kPlayServerFile, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().playback.PlayServerFile(a[0].str(), a[1].ui2(), a[2].str());
             return Variant();
         }},
        {method::kPlayRemoteFile, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().playback.PlayRemoteFile(a[0].ui4(), a[1].bytes());
             return Variant();
         }},
        {method::kStopPlayFile, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().playback.StopPlayFile(a[0].ui4(), a[1].i4());
             return Variant();
         }},

        // The settings bridge: the settings connection and every settings
        // member; records travel as byte blocks.
        {method::kGetDevID, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetDevID()); }},
        {method::kSetColor, kMethod,
         [](CVeltroCtrl& c, Args) {
             c.parts().settings.SetColor();
             return Variant();
         }},
        {method::kSetSaturation, kMethod,
         [](CVeltroCtrl& c, Args a) {
             // Saturation, brightness and contrast are set through the settings bridge alone,
             // while GetSaturation, GetBright and GetContrast ask the device slots. A get after a
             // set therefore goes to another object than the set did. SetHue differs: it hands its
             // value to both.
             c.parts().settings.SetSaturation(a[0].i4());
             return Variant();
         }},
        {method::kSetBright, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().settings.SetBright(a[0].i4());
             return Variant();
         }},
        {method::kSetContrast, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.parts().settings.SetContrast(a[0].i4());
             return Variant();
         }},
        {method::kModifyAdminPwd, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.ModifyAdminPwd(a[0].str(), a[1].str(), a[2].ui2(),
                                                              a[3].str(), a[4].str(), a[5].str()));
         }},
        {method::kGetDevBaseInfo, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(
                 c.parts().settings.GetDevBaseInfo(a[0].str(), a[1].str(), a[2].str(), a[3].str()));
         }},
        {method::kGetVideoParam, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(
                 c.parts().settings.GetVideoParam(a[0].str(), a[1].str(), a[2].str(), a[3].str()));
         }},
        {method::kSetVideoParam, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetVideoParam(a[0].str(), a[1].str(), a[2].str(),
                                                             a[3].str(), a[4].bytes()));
         }},
        {method::kGetWiFiState, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(
                 c.parts().settings.GetWiFiState(a[0].str(), a[1].str(), a[2].str(), a[3].str()));
         }},
        {method::kGetDevMailInfo, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetDevMailInfo()); }},
        {method::kSetDevMailInfo, kMethod,
         [](CVeltroCtrl& c, Args a) {
             // The row does not look into the block: its length and content are for the bridge to
             // judge, as with the other settings records that arrive this way.
             return Variant(c.parts().settings.SetDevMailInfo(a[0].bytes()));
         }},
        {method::kGetOSDInfo, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetOSDInfo()); }},
        {method::kSetOSDInfo, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetOSDInfo(a[0].bytes()));
         }},
        {method::kGetKVNetInfo, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetKVNetInfo()); }},
        {method::kSetKVNetInfo, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetKVNetInfo(a[0].bytes()));
         }},
        {method::kSetKVInitSet, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetKVInitSet(a[0].bytes()));
         }},
        {method::kGetKVTimeInfo, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetKVTimeInfo()); }},
        {method::kSetKVTimeInfo, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetKVTimeInfo(a[0].bytes()));
         }},
        {method::kSearchKVLOGInf, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SearchKVLOGInf(a[0].bytes()));
         }},
        {method::kGetMotionDetection, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetMotionDetection()); }},
        {method::kSetMotionDetection, kMethod,
         [](CVeltroCtrl& c, Args a) {
             // Only the number comes from the host. The motion areas come through the callback
             // that SettingsOptionsFor installs, which reads pane 0's editor on the GUI thread
             // while the asking thread waits, so this must not be called from a thread that the
             // GUI thread is itself waiting for. Without that editor the bridge gets an empty
             // list.
             return Variant(c.parts().settings.SetMotionDetection(a[0].i4()));
         }},
        {method::kGetI2ODetection, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetI2ODetection()); }},
        {method::kGetCoverDetection, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetCoverDetection()); }},
        {method::kSetCoverDetection, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetCoverDetection(a[0].bytes()));
         }},
        {method::kGetTimingCapture, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetTimingCapture()); }},
        {method::kSetTimingCapture, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetTimingCapture(a[0].bytes()));
         }},
        {method::kGetTimingRecord, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetTimingRecord()); }},
        {method::kSetTimingRecord, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetTimingRecord(a[0].bytes()));
         }},
        {method::kConnectDevice, kMethod,
         [](CVeltroCtrl& c, Args a) {
             // Goes to the settings bridge. ConnectServer takes the same types, two strings, a
             // 16-bit number and two more strings, but goes to the device slots, and neither row
             // calls the other part.
             return Variant(c.parts().settings.ConnectDevice(a[0].str(), a[1].str(), a[2].ui2(),
                                                             a[3].str(), a[4].str()));
         }},
        {method::kGetSoundDetection, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetSoundDetection()); }},
        {method::kSetSoundDetection, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetSoundDetection(a[0].i4()));
         }},
        {method::kSetI2ODetection, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetI2ODetection(a[0].i4()));
         }},
        {method::kGetDevSencesInfo, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetDevSencesInfo()); }},
        {method::kSetDevSencesInfo, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetDevSencesInfo(a[0].i4()));
         }},
        {method::kSetApWifi, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetApWifi(a[0].bytes()));
         }},
        {method::kGetCloudAlarmInfo, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.GetCloudAlarmInfo()); }},
        {method::kSetCloudAlarmInfo, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetCloudAlarmInfo(a[0].bytes()));
         }},
        {method::kDelSDRecords, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.DelSDRecords(a[0].i4()));
         }},
        {method::kSetSDRecordInf, kMethod,
         [](CVeltroCtrl& c, Args a) {
             return Variant(c.parts().settings.SetSDRecordInf(a[0].bytes()));
         }},
        {method::kSetSDKFormat, kMethod,
         [](CVeltroCtrl& c, Args) { return Variant(c.parts().settings.SetSDKFormat()); }},
        {method::kGetSDRecordInf, kMethod,
         // The plan list as a block, or the failure as a number.
         [](CVeltroCtrl& c, Args a) {
             settings::RecordPlanList plans = c.parts().settings.GetSDRecordInf(a[0].i4());
             // The result alone decides: with 0 the block goes out even when it is empty, and with
             // any other value, say -1, the host gets that number and the block is dropped. A host
             // has to check the type of the answer before reading it.
             return plans.result == 0 ? Variant(std::move(plans.block)) : Variant(plans.result);
         }},

        // The firmware upgrade, and the thumbnail path of UpdateFirmware(100).
        {method::kUpdateFirmware, kMethod,
         [](CVeltroCtrl& c, Args a) {
             CVeltroCtrl::Parts& parts = c.parts();
             const FirmwareTarget target = parts.FirmwareTargetOf(a[0].ui4());
             // Held until the answer is made, so of two calls from different threads the second
             // waits for the first, and the thumbnail path and the upgrade step of one call are
             // not interleaved with those of another. The target above is looked up before the
             // lock is taken.
             std::lock_guard lock(parts.firmware_mutex);
             // The thumbnail of the next device shown is the slots' to save.
             if (a[0].ui4() == kThumbnailDevId) parts.device_slots->SetThumbnailPath(a[1].str());
             // Runs for the thumbnail id as well: such a call first leaves its path with the
             // slots, then comes through here with the same id and path, and the host gets this
             // answer.
             return Variant(parts.firmware->UpdateFirmware(a[0].ui4(), target, a[1].str()));
         }},
        {method::kVerifyFile, kMethod,
         [](CVeltroCtrl&, Args a) { return Variant(FirmwareUpgrade::VerifyFile(a[0].str())); }},
    };
    // The span points into the static vector, so the rows outlive the call and find_wired can
    // return a pointer to one of them.
    return rows;
}

}  // namespace veltro::control
