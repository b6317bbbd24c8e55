// The facade's member table: 23 stored properties and 105 methods, each row
// bound to what it calls on the video control.
#include "ombrel/combrel_core.h"
#include "ombrel/ombrel.h"
#include "ombrel/video_dispids.h"

namespace ombrel {

namespace am = platform::automation;

namespace {

using C = CombrelCore;
using T = am::Type;
using Handler = am::MemberTable<C>::Handler;
namespace v = video;

// The video control's result as the facade's result type. I4 and UI4 trade
// their 32 bits as a long and a ULONG do; an error of the call is passed on.
am::Result converted(am::Result r, T type) {
    // An error, or a row declared as Variant, goes back untouched, so the caller of such a row
    // sees whatever type the video control chose.
    if (!r.ok() || type == T::Variant) return r;
    const am::Variant& value = r.value();
    // This pair is handled before coerced() so that the bits are kept whatever their value:
    // 4294967295 becomes -1.
    if (type == T::I4 && value.type() == T::UI4)
        return am::Variant(static_cast<int32_t>(value.ui4()));
    // The same exchange the other way: -1 becomes 4294967295.
    if (type == T::UI4 && value.type() == T::I4)
        return am::Variant(static_cast<uint32_t>(value.i4()));
    if (std::optional<am::Variant> out = value.coerced(type)) return *out;
    // Nothing to convert (no video control yet): the type's zero value.
    return zero_value(type);
}

// Calls `target` with the facade's own arguments; returns its result.
Handler forward(am::DispId target, T result) {
    // The lambda captures by value, since the handler lives in the table long after the locals of
    // make_table() are gone. The arguments pass on in the same order and with the same types.
    return [=](C& c, am::Args a) { return converted(c.video_call(target, a), result); };
}

// Calls `target` with the facade's own arguments; returns TRUE.
Handler forward_true(am::DispId target) {
    // TRUE comes back whatever the video control answers, and also while none is attached, so a
    // caller cannot read it as a sign of success.
    return [=](C& c, am::Args a) -> am::Result {
        c.video_call(target, a);
        return am::Variant(true);
    };
}

// Calls `target` with the facade's long as the UI4 the video control takes.
Handler forward_true_ui4(am::DispId target) {
    // The handler reads a[0] without checking the count, so a row that uses it must declare a
    // parameter. The cast keeps the bits: 2 goes out as 2, and -1 as 4294967295.
    return [=](C& c, am::Args a) -> am::Result {
        c.video_call(target, {static_cast<uint32_t>(a[0].i4())});
        return am::Variant(true);
    };
}

// Calls `target` with (sever1, url, user, pwd) and the facade's arguments.
Handler with_login(am::DispId target, T result) {
    // The login texts come first and the caller's arguments follow. A row with one record
    // therefore makes a call of five arguments, with the record last.
    return [=](C& c, am::Args a) {
        std::vector<am::Variant> args = c.login_arguments();
        args.insert(args.end(), a.begin(), a.end());
        // The argument view refers to the local vector, which has to stay alive until the call
        // returns.
        return converted(c.video_call(target, am::Args(args)), result);
    };
}

// Calls `target` with the device arguments.
Handler with_device(am::DispId target, T result) {
    // The facade's own arguments are ignored; the five values come from the stored properties at
    // the moment of the call, so a script has to set those first.
    return [=](C& c, am::Args) {
        const std::vector<am::Variant> args = c.device_arguments();
        return converted(c.video_call(target, am::Args(args)), result);
    };
}

// A direction or zoom: (code, speed, speed).
Handler ptz(uint32_t code) {
    return [=](C& c, am::Args) -> am::Result {
        // The speed is read once, so both slots carry the same value even when another thread
        // changes it meanwhile. With a stored speed of 5, code 1 goes out as (1, 5, 5).
        const uint32_t speed = c.speed();
        c.video_call(v::kPTZControl2, {code, speed, speed});
        return am::Variant(true);
    };
}

// A preset: (code, point, 0).
Handler preset(uint32_t code) {
    // The point takes the slot where ptz() puts the speed, and the last slot is 0. GoPoint(3) goes
    // out as (30, 3, 0). As above, the row must declare its one parameter.
    return [=](C& c, am::Args a) -> am::Result {
        c.video_call(v::kPTZControl2, {code, static_cast<uint32_t>(a[0].i4()), uint32_t{0}});
        return am::Variant(true);
    };
}

// Puts the stored folders, then calls `target` with the facade's arguments.
Handler with_folders(am::DispId target) {
    // The folders go first, so that the target call finds the current paths in the video control.
    // Its own result is dropped and TRUE returned.
    return [=](C& c, am::Args a) -> am::Result {
        c.put_folders();
        c.video_call(target, a);
        return am::Variant(true);
    };
}

// Runs `call` for its effect alone: its result, errors included, is discarded and `result` given
// instead. The value is captured in the handler, so each call of the row returns the same one.
Handler fixed(Handler call, am::Variant result) {
    return [=](C& c, am::Args a) -> am::Result {
        call(c, a);
        return result;
    };
}

// One row describes both accessors of a property, and the type is used for reading and writing
// alike.
struct StoredProperty {
    am::DispId dispid;
    const char* name;
    T type;
};

// A row added here needs no storage code elsewhere: make_table() gives it a getter and a setter,
// and the constructor of CombrelCore finds the getter and stores the zero value of the type.
constexpr StoredProperty kStoredProperties[] = {
    {kUrl, "url", T::String},
    {kUrlPort, "urlport", T::I4},
    {kUser, "user", T::String},
    {kPwd, "pwd", T::String},
    {kChannel, "channel", T::I4},
    {kCapturePath, "CapturePath", T::String},
    {kRecordPath, "RecordPath", T::String},
    {kScreenWidth, "ScreenWidth", T::I4},
    {kScreenHeight, "ScreenHeight", T::I4},
    {kRemoteType, "remotetype", T::I4},
    {kXianName, "XianName", T::String},
    {kCapturePath1, "CapturePath1", T::String},
    {kSever1, "sever1", T::String},
    {kSever2, "sever2", T::String},
    {kNewUser, "newuser", T::String},
    {kNewPwd, "newpwd", T::String},
    {kConnId, "ConnId", T::String},
    {kSvr1, "svr1", T::String},
    {kSvr2, "svr2", T::String},
    {kKvId, "kvId", T::String},
    {kInitPwds, "Initpwds", T::String},
    {kVersionApi, "versionApi", T::String},
    {kMainUser, "mainuser", T::String},
};

// The handlers receive the core as an argument and keep none of their own, so one table can serve
// several facades. What they capture is fixed when the table is built; stored properties are read
// at each call.
am::MemberTable<C> make_table() {
    am::MemberTable<C> t;
    for (const StoredProperty& p : kStoredProperties) {
        // A copy for the lambdas to capture, so they hold a number and no reference into the loop.
        const am::DispId id = p.dispid;
        t.getter(id, p.name, p.type, [id](C& c, am::Args) { return c.property(id); });
        t.setter(id, p.name, p.type, [id](C& c, am::Args a) {
            // Goes through set_property(), so that a change of CapturePath or RecordPath is passed
            // to the video control as well as stored.
            c.set_property(id, a[0]);
            return am::Variant();
        });
    }

    // A record "by address" is its bytes now; the facade hands on whatever
    // the caller gives and the video control checks it.
    const T record = T::Variant;

    // A member without a result answers with an empty variant, as the T::Empty of its row
    // declares.
    t.method(kAboutBox, "AboutBox", {}, T::Empty, [](C& c, am::Args) {
        c.AboutBox();
        return am::Variant();
    });
    t.method(kShowWindow, "ShowWindow", {T::I4}, T::Bool,
             [](C& c, am::Args a) { return am::Variant(c.ShowWindow(a[0].i4())); });
    t.method(kPlay, "Play", {}, T::I4, [](C& c, am::Args) { return am::Variant(c.Play()); });
    t.method(kStopPlay, "StopPlay", {}, T::Bool, forward_true(v::kStopSession2));
    // Capture and StartRecord send the stored folders again before they act; StopRecord goes
    // straight to the video control.
    t.method(kCapture, "Capture", {}, T::Bool, with_folders(v::kSnapshot2));
    t.method(kStartRecord, "StartRecord", {}, T::Bool, with_folders(v::kStartRecord2));
    t.method(kStopRecord, "StopRecord", {}, T::Bool, forward_true(v::kStopRecord2));

    struct Direction {
        am::DispId dispid;
        const char* name;
        uint32_t code;
    };
    // The numbers go out as the first argument of kPTZControl2, followed by the stored speed
    // twice. With a speed of 4, PtzBig sends (19, 4, 4) and PtzLeft sends (5, 4, 4).
    const Direction directions[] = {
        {kPtzUp, "PtzUp", 1},       {kPtzDown, "PtzDown", 3}, {kPtzLeft, "PtzLeft", 5},
        {kPtzRight, "PtzRight", 7}, {kPtzJin, "PtzJin", 21},  {kPtzYuan, "PtzYuan", 23},
        {kPtzShen, "PtzShen", 25},  {kPtzSu, "PtzSu", 27},    {kPtzSmall, "PtzSmall", 17},
        {kPtzBig, "PtzBig", 19},
    };
    for (const Direction& d : directions)
        t.method(d.dispid, d.name, {}, T::Bool, ptz(d.code));
    t.method(kPtzStop, "PtzStop", {}, T::Bool, [](C& c, am::Args) -> am::Result {
        // Stopping does not depend on the stored speed: all three slots are 0. They are written as
        // uint32_t because a variant takes its type from the value it is given, and ptz() sends
        // the same types.
        c.video_call(v::kPTZControl2, {uint32_t{0}, uint32_t{0}, uint32_t{0}});
        return am::Variant(true);
    });

    const std::pair<am::DispId, const char*> colour_steps[] = {
        {kBrightAdd, "BrightAdd"},
        {kBrightReduce, "BrightReduce"},
        {kContrastAdd, "ContrastAdd"},
        {kContrastReduce, "ContrastReduce"},
        {kSaturationAdd, "SaturationAdd"},
        {kSaturationReduce, "SaturationReduce"},
        {kHueAdd, "HueAdd"},
        {kHueReduce, "HueReduce"},
    };
    for (const auto& [id, name] : colour_steps) {
        t.method(id, name, {}, T::Bool, forward_true(v::kSetColor));
    }

    // Both values pass on as UI4. An error of the call reaches the caller here, unlike in the rows
    // built with forward_true().
    t.method(kSetEventListern, "SetEventListern", {T::UI4, T::UI4}, T::Empty,
             forward(v::kSetEventListener, T::Empty));
    // SetHZ below is bound to the same target, so SetHue(100) and SetHZ(100) make the same call on
    // the video control.
    t.method(kSetHue, "SetHue", {T::I4}, T::Bool, forward_true(v::kSetHue));
    t.method(kSetSaturation, "SetSaturation", {T::I4}, T::Bool, forward_true(v::kSetSaturation));
    t.method(kSetBright, "SetBright", {T::I4}, T::Bool, forward_true(v::kSetBright));
    t.method(kSetContrast, "SetContrast", {T::I4}, T::Bool, forward_true(v::kSetContrast));
    t.method(kGoPoint, "GoPoint", {T::I4}, T::Bool, preset(30));
    t.method(kDelPoint, "DelPoint", {T::I4}, T::Bool, preset(31));
    t.method(kSetPoint, "SetPoint", {T::I4}, T::Bool, preset(29));
    // Sends a fixed triple through the same call as the presets. It takes no argument and leaves
    // the stored speed unused.
    t.method(kPtzStart, "PtzStart", {}, T::Bool, [](C& c, am::Args) -> am::Result {
        c.video_call(v::kPTZControl2, {uint32_t{38}, uint32_t{250}, uint32_t{0}});
        return am::Variant(true);
    });
    // While no video control is attached, converted() turns the empty result into FALSE. The text
    // and number queries below give an empty text or 0 in the same way, so those values do not
    // prove that a control answered.
    t.method(kIsPlay, "IsPlay", {}, T::Bool, forward(v::kIsPlay, T::Bool));
    t.method(kGetCurIndexUrl, "GetCurIndexUrl", {}, T::String,
             forward(v::kGetCurIndexUrl, T::String));
    t.method(kGetCurIndexUrlport, "GetCurIndexUrlport", {}, T::I4,
             forward(v::kGetCurIndexUrlport, T::I4));
    t.method(kSetWireLess, "SetWireLess", {}, T::Empty, with_device(v::kSetWireLess, T::Empty));
    t.method(kPlayIndex, "PlayIndex", {T::I4}, T::I4,
             [](C& c, am::Args a) { return am::Variant(c.PlayIndex(a[0].i4())); });
    // The pane number passes on unchanged as a long, after the folders are put.
    t.method(kCaptureIndex, "CaptureIndex", {T::I4}, T::Bool, with_folders(v::kCaptureIndex));
    t.method(kStartRecordIndex, "StartRecordIndex", {T::I4}, T::Bool,
             with_folders(v::kStartRecordIndex));
    t.method(kStopRecordIndex, "StopRecordIndex", {T::I4}, T::Bool,
             forward_true(v::kStopRecordIndex));
    t.method(kSetSpeed, "SetSpeed", {T::I4}, T::Bool,
             [](C& c, am::Args a) { return am::Variant(c.SetSpeed(a[0].i4())); });
    // The video control's SetHue takes 100 and 101 as the mains frequency.
    t.method(kSetHZ, "SetHZ", {T::I4}, T::Bool, forward_true(v::kSetHue));
    // These two go through the UI4 variant of the handler, because their targets take an unsigned
    // value where the facade declares a long.
    t.method(kSetFBL, "SetFBL", {T::I4}, T::Bool, forward_true_ui4(v::kSetZoom2));
    t.method(kSetTrun, "SetTrun", {T::I4}, T::Bool, forward_true_ui4(v::kRotate2));
    // The caller's number goes third, behind two fixed values: StopIndex(2) sends (100, 100, 2).
    t.method(kStopIndex, "StopIndex", {T::I4}, T::Bool, [](C& c, am::Args a) -> am::Result {
        c.video_call(v::kStopSession,
                     {uint32_t{100}, uint32_t{100}, static_cast<uint32_t>(a[0].i4())});
        return am::Variant(true);
    });
    t.method(kTestPlay, "TestPlay", {}, T::I4,
             [](C& c, am::Args) { return am::Variant(c.TestPlay()); });
    t.method(kGetDevID, "GetDevID", {}, T::I4, forward(v::kGetDevID, T::I4));
    t.method(kPlayVideo, "PlayVideo", {T::I4}, T::I4,
             [](C& c, am::Args a) { return am::Variant(c.PlayVideo(a[0].i4())); });
    t.method(kShowIndex, "ShowIndex", {T::I4}, T::I4,
             [](C& c, am::Args a) { return am::Variant(c.ShowIndex(a[0].i4())); });
    t.method(kClearVideo, "ClearVideo", {T::I4}, T::Bool,
             [](C& c, am::Args a) { return am::Variant(c.ClearVideo(a[0].i4())); });
    t.method(kGetContrast, "GetContrast", {}, T::I4, forward(v::kGetContrast, T::I4));
    t.method(kGetBright, "GetBright", {}, T::I4, forward(v::kGetBright, T::I4));
    t.method(kGetHZ, "GetHZ", {}, T::I4, forward(v::kGetHZ, T::I4));
    // Sends the stored sever1 and sever2, which have to be set before the call. The answer of the
    // video control is not looked at; the result is 0 either way.
    t.method(kInitServer, "InitServer", {}, T::I4, [](C& c, am::Args) -> am::Result {
        c.video_call(v::kSetServerAdr, {c.text(kSever1), c.text(kSever2)});
        return am::Variant(int32_t{0});
    });
    t.method(kModifyAdminPwd, "ModifyAdminPwd", {T::String}, T::I4,
             [](C&, am::Args) { return am::Variant(int32_t{0}); });
    // The new password is the stored newpwd, added sixth behind sever1, url, urlport, user and
    // pwd. The stored pwd is left as it was, so later calls keep sending the old one until the
    // caller sets it.
    t.method(kModifyPwd, "ModifyPwd", {}, T::I4, [](C& c, am::Args) {
        std::vector<am::Variant> args = c.device_arguments();
        args.push_back(c.text(kNewPwd));
        return converted(c.video_call(v::kModifyAdminPwd, am::Args(args)), T::I4);
    });
    // The values are passed by position, so their order must not change. All seven come from
    // stored properties, and one that was never set goes out as an empty text.
    t.method(kSetInitKvInfo, "SetInitKvInfo", {}, T::I4, [](C& c, am::Args) {
        const std::vector<am::Variant> args = {
            c.text(kConnId),   c.text(kSever1),     c.text(kSvr2),    c.text(kKvId),
            c.text(kInitPwds), c.text(kVersionApi), c.text(kMainUser)};
        return converted(c.video_call(v::kSetKvInfo, am::Args(args)), T::I4);
    });
    t.method(kSetIsControlAll, "SetIsControlAll", {T::I4}, T::Empty, [](C& c, am::Args a) {
        c.SetIsControlAll(a[0].i4());
        return am::Variant();
    });
    t.method(kGetHue, "GetHue", {}, T::I4, forward(v::kGetHue, T::I4));
    t.method(kGetSaturation, "GetSaturation", {}, T::I4, forward(v::kGetSaturation, T::I4));
    // The login texts go ahead of the record. As the result type is Variant, the answer is
    // returned without conversion.
    t.method(kGetSearchListRecord, "GetSearchListRecord", {record}, T::Variant,
             with_login(v::kGetSearchListRecord, T::Variant));
    // Puts a UI4 0 in front of the caller's record. The result is 1 whatever the video control
    // answers, and also when there is none.
    t.method(kPlayRmoteFile, "PlayRmoteFile", {record}, T::I4,
             fixed(
                 [](C& c, am::Args a) -> am::Result {
                     return c.video_call(v::kPlayRemoteFile, {uint32_t{0}, a[0]});
                 },
                 int32_t{1}));
    // The two zeros differ in type, UI4 and then I4. The variants carry that type to the video
    // control, so the literals should not be simplified.
    t.method(kStopRemoteFile, "StopRemoteFile", {}, T::I4,
             fixed(
                 [](C& c, am::Args) -> am::Result {
                     return c.video_call(v::kStopPlayFile, {uint32_t{0}, int32_t{0}});
                 },
                 int32_t{1}));
    t.method(kGetDevBaseInfo, "GetDevBaseInfo", {}, T::String,
             with_login(v::kGetDevBaseInfo, T::String));
    t.method(kGetVideoParam, "GetVideoParam", {}, T::String,
             with_login(v::kGetVideoParam, T::String));
    // Sends the four login texts and then the record, and gives the answer of the video control as
    // a long, 0 while none is attached.
    t.method(kSetVideoParam, "SetVideoParam", {record}, T::I4,
             with_login(v::kSetVideoParam, T::I4));
    t.method(kGetWiFiState, "GetWiFiState", {}, T::I4, with_login(v::kGetWiFiState, T::I4));

    // Describes a member that needs neither login texts nor device arguments: the video control
    // receives just what the caller gave.
    struct Forward {
        am::DispId dispid;
        const char* name;
        std::vector<T> args;
        T result;
        am::DispId target;
    };
    // The first identifier of a row is the facade's and the last the video control's. Many share a
    // name in two namespaces, so a row that loses its `v::` still compiles but calls by the wrong
    // DISPID. The result type drives the conversion: GetOSDInfo without a video control gives an
    // empty text, SetOSDInfo gives 0.
    const Forward forwards[] = {
        {kGetDevMailInfo, "GetDevMailInfo", {}, T::String, v::kGetDevMailInfo},
        {kSetDevMailInfo, "SetDevMailInfo", {record}, T::I4, v::kSetDevMailInfo},
        {kGetOSDInfo, "GetOSDInfo", {}, T::String, v::kGetOSDInfo},
        {kSetOSDInfo, "SetOSDInfo", {record}, T::I4, v::kSetOSDInfo},
        {kGetKVNetInfo, "GetKVNetInfo", {}, T::String, v::kGetKVNetInfo},
        {kSetKVNetInfo, "SetKVNetInfo", {record}, T::I4, v::kSetKVNetInfo},
        {kSetKVInitSet, "SetKVInitSet", {record}, T::I4, v::kSetKVInitSet},
        {kGetKVTimeInfo, "GetKVTimeInfo", {}, T::String, v::kGetKVTimeInfo},
        {kSetKVTimeInfo, "SetKVTimeInfo", {record}, T::I4, v::kSetKVTimeInfo},
        {kSearchKVLOGInf, "SearchKVLOGInf", {record}, T::String, v::kSearchKVLOGInf},
        {kGetMotionDetection, "GetMotionDetection", {}, T::String, v::kGetMotionDetection},
        {kSetMotionDetection, "SetMotionDetection", {record}, T::I4, v::kSetMotionDetection},
        {kGetI2ODetection, "GetI2ODetection", {}, T::String, v::kGetI2ODetection},
        {kSetI2ODetection, "SetI2ODetection", {record}, T::I4, v::kSetI2ODetection},
        {kGetCoverDetection, "GetCoverDetection", {}, T::String, v::kGetCoverDetection},
        {kSetCoverDetection, "SetCoverDetection", {record}, T::I4, v::kSetCoverDetection},
        {kGetTimingCapture, "GetTimingCapture", {}, T::String, v::kGetTimingCapture},
        {kSetTimingCapture, "SetTimingCapture", {record}, T::I4, v::kSetTimingCapture},
        {kGetTimingRecord, "GetTimingRecord", {}, T::String, v::kGetTimingRecord},
        {kSetTimingRecord, "SetTimingRecord", {record}, T::I4, v::kSetTimingRecord},
        {kGetSoundDetection, "GetSoundDetection", {}, T::String, v::kGetSoundDetection},
        {kSetSoundDetection, "SetSoundDetection", {record}, T::I4, v::kSetSoundDetection},
        {kExitScreen, "ExitScreen", {}, T::Empty, v::kExitScreen},
        {kFullScreen, "FullScreen", {}, T::Empty, v::kFullScreen},
        {kGetDevSencesInfo, "GetDevSencesInfo", {}, T::I4, v::kGetDevSencesInfo},
        {kSetDevSencesInfo, "SetDevSencesInfo", {T::I4}, T::I4, v::kSetDevSencesInfo},
        {kSetApWifi, "SetApWifi", {record}, T::I4, v::kSetApWifi},
        {kGetCloudAlarmInfo, "GetCloudAlarmInfo", {}, T::String, v::kGetCloudAlarmInfo},
        {kSetCloudAlarmInfo, "SetCloudAlarmInfo", {record}, T::I4, v::kSetCloudAlarmInfo},
        {kDelSDRecords, "DelSDRecords", {record}, T::I4, v::kDelSDRecords},
        // The plan list comes back as the video control gives it: a block,
        // or a result code.
        {kGetSDRecordInf, "GetSDRecordInf", {T::I4}, T::Variant, v::kGetSDRecordInf},
        {kSetSDRecordInf, "SetSDRecordInf", {record}, T::I4, v::kSetSDRecordInf},
        {kSetSDKFormat, "SetSDKFormat", {}, T::I4, v::kSetSDKFormat},
    };
    for (const Forward& f : forwards) {
        // The target and result type are copied into the handler, so it does not depend on this
        // local array.
        t.method(f.dispid, f.name, f.args, f.result, forward(f.target, f.result));
    }
    // Needs url, urlport, user, pwd and sever1 stored beforehand, since the member itself takes no
    // arguments.
    t.method(kConnectDevice, "ConnectDevice", {}, T::I4, with_device(v::kConnectDevice, T::I4));
    // Until this has provided a video control, the forwarding rows above reach nothing and answer
    // with their zero or fixed values.
    t.method(kSetInit, "SetInit", {T::I4}, T::Empty, [](C& c, am::Args a) {
        c.SetInit(a[0].i4());
        return am::Variant();
    });
    return t;
}

}  // namespace

const am::MemberTable<C>& CombrelCore::member_table() {
    // Built once, on first use, and the language makes other threads wait for it. The constructor
    // of CombrelCore reads this table, so make_table() must not create a core: that would enter
    // the initialisation again.
    static const am::MemberTable<C> table = make_table();
    return table;
}

}  // namespace ombrel
