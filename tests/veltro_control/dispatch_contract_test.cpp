// The control's dispatch contract: every member with its DISPID, name, kind,
// argument types and result type, as hosts invoke it; the checks the
// automation layer makes before a member runs; the members that answer
// without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control_fixture.h"
#include "veltro/control/member_bindings.h"
#include "veltro/veltro.h"

namespace {

using platform::automation::Error;
using platform::automation::Kind;
using platform::automation::Member;
using platform::automation::Type;
using platform::automation::Variant;

constexpr Kind kMethod = Kind::Method;
constexpr Kind kGet = Kind::Get;
constexpr Kind kPut = Kind::Put;

struct ContractRow {
    int32_t dispid;
    const char* name;
    Kind kind;
    const char* args;  // the argument types, comma-separated
    const char* result;
};

// Records and lists passed "by address" travel as BYTES; a list that may
// also be a failure number comes back as a VARIANT.
const ContractRow kContract[] = {
    {45, "backgroundColor", kGet, "", "UI4"},
    {45, "backgroundColor", kPut, "UI4", "VOID"},
    {46, "borderColor", kGet, "", "UI4"},
    {46, "borderColor", kPut, "UI4", "VOID"},
    {47, "dragoverColor", kGet, "", "UI4"},
    {47, "dragoverColor", kPut, "UI4", "VOID"},
    {48, "dragVideoPane", kGet, "", "UI4"},
    {48, "dragVideoPane", kPut, "UI4", "VOID"},
    {49, "highlightColor", kGet, "", "UI4"},
    {49, "highlightColor", kPut, "UI4", "VOID"},
    {50, "PicturePath", kGet, "", "BSTR"},
    {51, "VideoPath", kGet, "", "BSTR"},
    {69, "CapturePath", kGet, "", "BSTR"},
    {69, "CapturePath", kPut, "BSTR", "VOID"},
    {70, "RecordPath", kGet, "", "BSTR"},
    {70, "RecordPath", kPut, "BSTR", "VOID"},
    {1, "ConnectServer", kMethod, "BSTR,BSTR,UI2,BSTR,BSTR", "UI4"},
    {2, "DeleteFile", kMethod, "UI4,UI4,BSTR", "I4"},
    {3, "DisconnectServer", kMethod, "UI4", "VOID"},
    {4, "GetActiveVChnMask", kMethod, "UI4", "UI4"},
    {5, "GetSelectedPane", kMethod, "", "I4"},
    {6, "GetSessionState", kMethod, "UI4,UI4,UI4", "UI4"},
    {7, "GetSessionState2", kMethod, "", "UI4"},
    {8, "InitFor", kMethod, "I4", "VOID"},
    {9, "Mute", kMethod, "UI4,UI4", "UI4"},
    {10, "Mute2", kMethod, "", "VOID"},
    {11, "PlayFile", kMethod, "UI4,UI4,BSTR", "VOID"},
    {12, "PlayServerFile", kMethod, "BSTR,UI2,BSTR", "VOID"},
    {13, "PTZControl", kMethod, "UI4,UI4,UI4,UI4,UI4", "VOID"},
    {14, "PTZControl2", kMethod, "UI4,UI4,UI4", "VOID"},
    {15, "PTZControlEx", kMethod, "UI4,UI4,BSTR,BSTR,UI4", "VOID"},
    {16, "PTZControlEx2", kMethod, "BSTR,BSTR,UI4", "VOID"},
    {17, "Rotate", kMethod, "UI4,UI4", "VOID"},
    {18, "Rotate2", kMethod, "UI4", "VOID"},
    {19, "SearchFile", kMethod, "UI4,UI4,BSTR,BSTR", "I4"},
    {20, "SelectPictureDirectory", kMethod, "", "VOID"},
    {21, "SelectVideoDirectory", kMethod, "", "VOID"},
    {22, "SetZoom", kMethod, "UI4,UI4", "VOID"},
    {23, "SetZoom2", kMethod, "UI4", "VOID"},
    {24, "ShowVideo", kMethod, "UI4,I4,UI4,I4", "I4"},
    {25, "ShowVideo2", kMethod, "UI4", "I4"},
    {26, "SignalAO", kMethod, "UI4,UI2", "VOID"},
    {27, "Snapshot", kMethod, "UI4,UI4,BSTR", "I4"},
    {28, "Snapshot2", kMethod, "", "I4"},
    {29, "SplitView", kMethod, "I4,I4", "VOID"},
    {30, "StartRecord", kMethod, "UI4,UI4", "UI4"},
    {31, "StartRecord2", kMethod, "", "I4"},
    {32, "StartSession", kMethod, "UI4,UI4,UI4", "I4"},
    {33, "StartSession2", kMethod, "", "I4"},
    {34, "StartTalkback", kMethod, "UI4", "UI4"},
    {35, "StopAlarmSound", kMethod, "", "VOID"},
    {36, "StopRecord", kMethod, "UI4,UI4", "UI4"},
    {37, "StopRecord2", kMethod, "", "VOID"},
    {38, "StopSession", kMethod, "UI4,UI4,UI4", "VOID"},
    {39, "StopSession2", kMethod, "", "VOID"},
    {40, "StopTalkback", kMethod, "UI4", "UI4"},
    {41, "UpdateFirmware", kMethod, "UI4,BSTR", "I4"},
    {42, "VerifyFile", kMethod, "BSTR", "I4"},
    {43, "Vocalize", kMethod, "UI4,UI4", "UI4"},
    {44, "Vocalize2", kMethod, "", "I4"},
    {52, "StartRecordFile", kMethod, "UI4,UI4,BSTR", "I4"},
    {53, "Relay485", kMethod, "UI4,UI4,BYTES,UI4", "I4"},
    {54, "SetEventListener", kMethod, "UI4,UI4", "VOID"},
    {55, "SetColor", kMethod, "", "VOID"},
    {56, "SetHue", kMethod, "I4", "VOID"},
    {57, "SetSaturation", kMethod, "I4", "VOID"},
    {58, "SetBright", kMethod, "I4", "VOID"},
    {59, "SetContrast", kMethod, "I4", "VOID"},
    {60, "IsPlay", kMethod, "", "BOOL"},
    {61, "GetCurIndexUrl", kMethod, "", "BSTR"},
    {62, "GetCurIndexUrlport", kMethod, "", "I4"},
    {63, "SetWireLess", kMethod, "BSTR,BSTR,UI2,BSTR,BSTR", "VOID"},
    {64, "CaptureIndex", kMethod, "I4", "BOOL"},
    {65, "StartRecordIndex", kMethod, "I4", "BOOL"},
    {66, "StopRecordIndex", kMethod, "I4", "BOOL"},
    {67, "ConnectServers", kMethod, "BSTR,BSTR,UI2,BSTR,BSTR", "UI4"},
    {68, "GetDevID", kMethod, "", "I4"},
    {71, "GetContrast", kMethod, "", "I4"},
    {72, "GetBright", kMethod, "", "I4"},
    {73, "GetHZ", kMethod, "", "I4"},
    {74, "SetServerAdr", kMethod, "BSTR,BSTR", "UI4"},
    {75, "ModifyAdminPwd", kMethod, "BSTR,BSTR,UI2,BSTR,BSTR,BSTR", "UI4"},
    {76, "SetKvInfo", kMethod, "BSTR,BSTR,BSTR,BSTR,BSTR,BSTR,BSTR", "UI4"},
    {77, "SetIsControlAll", kMethod, "BOOL", "VOID"},
    {78, "GetHue", kMethod, "", "I4"},
    {79, "GetSaturation", kMethod, "", "I4"},
    {80, "GetSearchListRecord", kMethod, "BSTR,BSTR,BSTR,BSTR,BYTES", "VARIANT"},
    {81, "GetSearchListRecord1", kMethod, "BSTR,BSTR,BSTR,BSTR,I4", "I4"},
    {82, "PlayRemoteFile", kMethod, "UI4,BYTES", "VOID"},
    {83, "StopPlayFile", kMethod, "UI4,I4", "VOID"},
    {84, "GetDevBaseInfo", kMethod, "BSTR,BSTR,BSTR,BSTR", "BSTR"},
    {85, "GetVideoParam", kMethod, "BSTR,BSTR,BSTR,BSTR", "BSTR"},
    {86, "SetVideoParam", kMethod, "BSTR,BSTR,BSTR,BSTR,BYTES", "I4"},
    {87, "GetWiFiState", kMethod, "BSTR,BSTR,BSTR,BSTR", "I4"},
    {88, "GetDevMailInfo", kMethod, "", "BSTR"},
    {89, "SetDevMailInfo", kMethod, "BYTES", "I4"},
    {90, "GetOSDInfo", kMethod, "", "BSTR"},
    {91, "SetOSDInfo", kMethod, "BYTES", "I4"},
    {92, "GetKVNetInfo", kMethod, "", "BSTR"},
    {93, "SetKVNetInfo", kMethod, "BYTES", "I4"},
    {94, "SetKVInitSet", kMethod, "BYTES", "I4"},
    {95, "GetKVTimeInfo", kMethod, "", "BSTR"},
    {96, "SetKVTimeInfo", kMethod, "BYTES", "I4"},
    {97, "SearchKVLOGInf", kMethod, "BYTES", "BSTR"},
    {98, "GetMotionDetection", kMethod, "", "BSTR"},
    {99, "SetMotionDetection", kMethod, "I4", "I4"},
    {100, "GetI2ODetection", kMethod, "", "BSTR"},
    {102, "GetCoverDetection", kMethod, "", "BSTR"},
    {103, "SetCoverDetection", kMethod, "BYTES", "I4"},
    {104, "GetTimingCapture", kMethod, "", "BSTR"},
    {105, "SetTimingCapture", kMethod, "BYTES", "I4"},
    {106, "GetTimingRecord", kMethod, "", "BSTR"},
    {107, "SetTimingRecord", kMethod, "BYTES", "I4"},
    {108, "ConnectDevice", kMethod, "BSTR,BSTR,UI2,BSTR,BSTR", "UI4"},
    {120, "GetSoundDetection", kMethod, "", "BSTR"},
    {121, "SetSoundDetection", kMethod, "I4", "I4"},
    {122, "SetI2ODetection", kMethod, "I4", "I4"},
    {130, "FullScreen", kMethod, "", "VOID"},
    {131, "ExitScreen", kMethod, "", "VOID"},
    {132, "GetDevSencesInfo", kMethod, "", "I4"},
    {133, "SetDevSencesInfo", kMethod, "I4", "I4"},
    {134, "SetApWifi", kMethod, "BYTES", "I4"},
    {135, "GetCloudAlarmInfo", kMethod, "", "BSTR"},
    {136, "SetCloudAlarmInfo", kMethod, "BYTES", "I4"},
    {137, "DelSDRecords", kMethod, "I4", "I4"},
    {138, "GetSDRecordInf", kMethod, "I4", "VARIANT"},
    {139, "SetSDRecordInf", kMethod, "BYTES", "I4"},
    {140, "SetSDKFormat", kMethod, "", "I4"},
};

std::string joined_types(const std::vector<Type>& types) {
    std::string text;
    for (Type type : types) {
        if (!text.empty()) text += ",";
        text += platform::automation::type_name(type);
    }
    return text;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A value of each type, for calls with the wrong number of arguments.
Variant value_of(Type type) {
    switch (type) {
        case Type::I4:
            return Variant(int32_t{0});
        case Type::UI4:
            return Variant(uint32_t{0});
        case Type::UI2:
            return Variant(uint16_t{0});
        case Type::Bool:
            return Variant(false);
        case Type::Bytes:
            return Variant(platform::automation::Bytes{});
        default:
            return Variant("");
    }
}

using DispatchContract = veltro_control_test::ControlTest;

TEST_F(DispatchContract, ServesExactlyTheContractsRows) {
    const std::span<const Member> members = control().members();
    EXPECT_EQ(members.size(), std::size(kContract));
    std::set<int32_t> dispids;
    int methods = 0;
    for (const ContractRow& row : kContract) {
        SCOPED_TRACE(row.name);
        dispids.insert(row.dispid);
        if (row.kind == kMethod) ++methods;
        const Member* served = platform::automation::find_member(members, row.dispid, row.kind);
        ASSERT_NE(served, nullptr);
        EXPECT_EQ(served->name, row.name);
        EXPECT_EQ(joined_types(served->args), row.args);
        EXPECT_EQ(platform::automation::type_name(served->result), row.result);
        EXPECT_EQ(control().getIdsOfNames(lower(row.name)), row.dispid);
    }
    EXPECT_EQ(methods, veltro::kServedMethodCount);
    EXPECT_EQ(dispids.size(),
              static_cast<size_t>(veltro::kServedMethodCount + veltro::kPropertyCount));
}

TEST_F(DispatchContract, EveryRowIsEitherWiredOrListedAsNotWiredYet) {
    EXPECT_TRUE(veltro::control::UnboundMembers().empty());
    EXPECT_TRUE(veltro::control::DoublyBoundMembers().empty());
}

// One argument more or less than declared fails before anything runs.
TEST_F(DispatchContract, AnyOtherArgumentCountIsRefused) {
    for (const Member& row : control().members()) {
        SCOPED_TRACE(row.name);
        std::vector<Variant> args;
        for (Type type : row.args)
            args.push_back(value_of(type));
        args.push_back(Variant(int32_t{0}));
        EXPECT_EQ(control().invoke(row.dispid, row.kind, args).error(), Error::BadArgumentCount);
        if (row.args.size() >= 2) {
            args.resize(row.args.size() - 1);
            EXPECT_EQ(control().invoke(row.dispid, row.kind, args).error(),
                      Error::BadArgumentCount);
        }
    }
}

TEST_F(DispatchContract, GetDevBaseInfoTakesFourTextsNotTheFiveOfThePublishedList) {
    EXPECT_EQ(control().getIdsOfNames("getdevbaseinfo"), veltro::method::kGetDevBaseInfo);
    const auto four = control().invoke(veltro::method::kGetDevBaseInfo, kMethod,
                                       {Variant("a"), Variant("b"), Variant("c"), Variant("d")});
    ASSERT_TRUE(four.ok());
    EXPECT_EQ(four.value().type(), Type::String);
    const auto five = control().invoke(
        veltro::method::kGetDevBaseInfo, kMethod,
        {Variant("svr"), Variant("host"), Variant(uint16_t{0}), Variant("user"), Variant("pw")});
    EXPECT_EQ(five.error(), Error::BadArgumentCount);
}

TEST_F(DispatchContract, AWrongCountRunsNothing) {
    control().SetEventListener(7, 8);
    const auto result =
        control().invoke(veltro::method::kSetEventListener, kMethod,
                         {Variant(uint32_t{1}), Variant(uint32_t{2}), Variant(uint32_t{3})});
    EXPECT_EQ(result.error(), Error::BadArgumentCount);
    EXPECT_EQ(control().listener_window(), 7u);
    EXPECT_EQ(control().listener_message(), 8u);
    EXPECT_EQ(control().invoke(veltro::method::kGetActiveVChnMask, kMethod, {}).error(),
              Error::BadArgumentCount);
    EXPECT_EQ(notices_.count(), 0u);
}

struct RefusedCall {
    const char* name;
    int32_t dispid;
    Kind kind;
    Error error;
};

class DispatchRefusals : public veltro_control_test::ControlTest,
                         public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(DispatchRefusals, FailWithTheStandardError) {
    const RefusedCall& call = GetParam();
    std::vector<Variant> args;
    if (call.kind == kPut) args.push_back(Variant("/tmp/elsewhere/"));
    EXPECT_EQ(control().invoke(call.dispid, call.kind, args).error(), call.error);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DispatchRefusals,
    ::testing::Values(
        RefusedCall{"AboutBox", veltro::method::kAboutBox, kMethod, Error::MemberNotFound},
        RefusedCall{"PicturePathPut", veltro::property::kPicturePath, kPut, Error::PutNotSupported},
        RefusedCall{"VideoPathPut", veltro::property::kVideoPath, kPut, Error::PutNotSupported},
        RefusedCall{"UnknownDispid", 101, kMethod, Error::MemberNotFound},
        RefusedCall{"MethodAsGet", veltro::method::kInitFor, kGet, Error::MemberNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatchContract, TheTextAndBlockArgumentsNeverCoerce) {
    EXPECT_EQ(control()
                  .invoke(veltro::method::kSetKVNetInfo, kMethod, {Variant(int32_t{0x1000})})
                  .error(),
              Error::TypeMismatch);
    EXPECT_EQ(
        control().invoke(veltro::method::kVerifyFile, kMethod, {Variant(uint32_t{1})}).error(),
        Error::TypeMismatch);
}

TEST_F(DispatchContract, CompatibilityMembersAnswerWithoutDoingAnything) {
    using platform::automation::call;
    EXPECT_EQ(call<uint32_t>(control(), veltro::method::kSetKvInfo, "conn", "s1", "s2", "id", "pw",
                             "1.0", "main"),
              0u);
    EXPECT_EQ(call<int32_t>(control(), veltro::method::kGetSearchListRecord1, "svr", "host", "user",
                            "pw", int32_t{5}),
              1);
    EXPECT_EQ(call<int32_t>(control(), veltro::method::kGetDevID), 0);
    EXPECT_TRUE(control().invoke(veltro::method::kExitScreen, kMethod, {}).ok());
    EXPECT_TRUE(
        control().invoke(veltro::method::kDisconnectServer, kMethod, {Variant(uint32_t{7})}).ok());
}

TEST_F(DispatchContract, GetActiveVChnMaskSaysItIsNoLongerUsed) {
    for (uint32_t devId : {0u, 1u, 0x40000001u}) {
        EXPECT_EQ(platform::automation::call<uint32_t>(control(),
                                                       veltro::method::kGetActiveVChnMask, devId),
                  0u);
    }
    EXPECT_EQ(notices_.count(), 3u);
    EXPECT_EQ(notices_.last().text, "This method is no longer used!");
}

TEST_F(DispatchContract, TheListenerNumbersAreKeptAndNothingIsSentToThem) {
    platform::automation::call(control(), veltro::method::kSetEventListener, uint32_t{0x1234},
                               uint32_t{1024});
    EXPECT_EQ(control().listener_window(), 0x1234u);
    EXPECT_EQ(control().listener_message(), 1024u);
}

TEST_F(DispatchContract, ColourPropertiesStartAtTheSplitViewsColoursAndKeepWhatIsPut) {
    using platform::automation::get;
    using platform::automation::put;
    EXPECT_EQ(get<uint32_t>(control(), veltro::property::kBackgroundColor), 0x00FAF0F0u);
    EXPECT_EQ(get<uint32_t>(control(), veltro::property::kBorderColor), 0x00422921u);
    EXPECT_EQ(get<uint32_t>(control(), veltro::property::kHighlightColor), 0x00F1E1BBu);
    EXPECT_EQ(get<uint32_t>(control(), veltro::property::kDragoverColor), 0x00F1E1BBu);
    EXPECT_EQ(get<uint32_t>(control(), veltro::property::kDragVideoPane), 1u);
    EXPECT_EQ(put(control(), veltro::property::kBorderColor, uint32_t{0x000000FF}), Error::None);
    EXPECT_EQ(get<uint32_t>(control(), veltro::property::kBorderColor), 0x000000FFu);
}

TEST_F(DispatchContract, EventsAreTheFiveOfTheEventInterface) {
    const auto events = control().events();
    ASSERT_EQ(events.size(), static_cast<size_t>(veltro::kEventCount));
    const std::pair<int32_t, const char*> expected[] = {
        {1, "onalert"}, {2, "onbreaked"}, {3, "onclick"}, {4, "onfile"}, {5, "onupdate"}};
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].dispid, expected[i].first);
        EXPECT_EQ(events[i].name, expected[i].second);
    }
    EXPECT_EQ(joined_types(events[0].args), "I4,UI4");
    EXPECT_EQ(joined_types(events[3].args), "BSTR,BSTR,UI4");
    EXPECT_EQ(joined_types(events[4].args), "I4,VARIANT");
}

}  // namespace
