// Every forwarding member of the facade reaches the right DISPID of the video
// control with the right arguments, and returns what it should.
#include <set>

#include "tests/ombrel/facade_fixture.h"

namespace ombrel_test {
namespace {

using am::Bytes;
using am::Variant;

// One row of a table that drives the facade by name and DISPID and compares two things: what the
// caller gets back and what the video control was asked. forward_cases() builds the rows from the
// property values of FacadeTest::SetUp, and EveryForwardingMemberReachesItsDispid runs them in
// order on one initialised facade, so a row that changes stored state affects those after it.
// TheTableHoldsEveryMethodAndProperty uses the same rows to prove that no method is left without a
// test. The remaining tests cover what one row cannot show, such as stored speed, refused values
// and calls before SetInit.
struct ForwardCase {
    const char* name;
    am::DispId dispid;
    std::vector<Variant> args;
    // The whole log expected for this one call, in order. An empty list means that the member must
    // not reach the video control at all, as for ShowIndex.
    std::vector<Call> calls;
    Variant result;
};

// Capture and record members send both folders ahead of the action itself, so their rows expect
// three calls: 69, 70, then the action.
const Call kCaptureFolder = put(69, "/snap");
const Call kRecordFolder = put(70, "/rec");

// The stored properties that lead the arguments of calls made without a port; `more` follows them.
std::vector<Variant> login(std::vector<Variant> more = {}) {
    std::vector<Variant> args = {"S1", "URL", "USER", "PWD"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// As login(), with the port in third place. SetUp stores it as the number 7, and the call is
// expected to carry it as a uint16_t.
std::vector<Variant> device(std::vector<Variant> more = {}) {
    std::vector<Variant> args = {"S1", "URL", uint16_t{7}, "USER", "PWD"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

const Bytes kRecord = {0x01, 0x02, 0x03, 0x04};

// Expected values rest on SetUp's properties and on the answers the running test adds; a change to
// either has to be made here too.
std::vector<ForwardCase> forward_cases() {
    const Variant yes = true;
    // An empty Variant, the result of members that return nothing. It is kept apart from a typed
    // zero or an empty text.
    const Variant none;
    const Variant zero = int32_t{0};
    const Variant empty_text = std::string();
    std::vector<ForwardCase> cases = {
        {"StopPlay", 12, {}, {method(39)}, yes},
        {"Capture", 13, {}, {kCaptureFolder, kRecordFolder, method(28)}, yes},
        {"StartRecord", 14, {}, {kCaptureFolder, kRecordFolder, method(31)}, yes},
        {"StopRecord", 15, {}, {method(37)}, yes},
        {"PtzStop", 28, {}, {method(14, {0u, 0u, 0u})}, yes},
        {"SetEventListern", 37, {5u, 9u}, {method(54, {5u, 9u})}, none},
        {"SetHue", 38, {60}, {method(56, {60})}, yes},
        {"SetSaturation", 39, {61}, {method(57, {61})}, yes},
        {"SetBright", 40, {62}, {method(58, {62})}, yes},
        {"SetContrast", 41, {63}, {method(59, {63})}, yes},
        {"GoPoint", 42, {4}, {method(14, {30u, 4u, 0u})}, yes},
        {"DelPoint", 43, {4}, {method(14, {31u, 4u, 0u})}, yes},
        {"SetPoint", 44, {4}, {method(14, {29u, 4u, 0u})}, yes},
        {"PtzStart", 45, {}, {method(14, {38u, 250u, 0u})}, yes},
        {"IsPlay", 46, {}, {method(60)}, yes},
        {"GetCurIndexUrl", 47, {}, {method(61)}, "dev"},
        {"GetCurIndexUrlport", 48, {}, {method(62)}, int32_t{8001}},
        {"SetWireLess", 49, {}, {method(63, device())}, none},
        {"CaptureIndex", 51, {2}, {kCaptureFolder, kRecordFolder, method(64, {2})}, yes},
        {"StartRecordIndex", 52, {2}, {kCaptureFolder, kRecordFolder, method(65, {2})}, yes},
        {"StopRecordIndex", 53, {2}, {method(66, {2})}, yes},
        {"SetHZ", 55, {100}, {method(56, {100})}, yes},
        {"SetFBL", 56, {1}, {method(23, {1u})}, yes},
        {"SetTrun", 57, {2}, {method(18, {2u})}, yes},
        {"StopIndex", 58, {5}, {method(38, {100u, 100u, 5u})}, yes},
        {"GetDevID", 60, {}, {method(68)}, zero},
        {"ShowIndex", 62, {2}, {}, int32_t{1}},
        {"ClearVideo", 63, {static_cast<int32_t>(kDevice)}, {method(3, {kDevice})}, yes},
        {"GetContrast", 65, {}, {method(71)}, zero},
        {"GetBright", 66, {}, {method(72)}, zero},
        {"GetHZ", 67, {}, {method(73)}, zero},
        {"InitServer", 70, {}, {method(74, {"S1", "S2"})}, zero},
        {"ModifyAdminPwd", 71, {"x"}, {}, zero},
        {"ModifyPwd", 74, {}, {method(75, device({"NEW"}))}, int32_t{-1}},
        {"SetInitKvInfo", 82, {}, {method(76, {"CID", "S1", "SV2", "KV", "IP", "VA", "MU"})}, zero},
        {"SetIsControlAll", 83, {1}, {method(77, {true})}, none},
        {"GetHue", 84, {}, {method(78)}, int32_t{40}},
        {"GetSaturation", 85, {}, {method(79)}, zero},
        {"GetSearchListRecord", 86, {kRecord}, {method(80, login({kRecord}))}, Bytes{9}},
        {"PlayRmoteFile", 87, {kRecord}, {method(82, {0u, kRecord})}, int32_t{1}},
        {"StopRemoteFile", 88, {}, {method(83, {0u, 0})}, int32_t{1}},
        {"GetDevBaseInfo", 89, {}, {method(84, login())}, "#base"},
        {"GetVideoParam", 90, {}, {method(85, login())}, empty_text},
        {"SetVideoParam", 91, {kRecord}, {method(86, login({kRecord}))}, zero},
        {"GetWiFiState", 92, {}, {method(87, login())}, zero},
        {"ConnectDevice", 113, {}, {method(108, device())}, zero},
        {"ExitScreen", 130, {}, {method(131)}, none},
        {"FullScreen", 131, {}, {method(130)}, none},
        {"SetDevSencesInfo", 133, {2}, {method(133, {2})}, zero},
        {"GetSDRecordInf", 138, {1}, {method(138, {1})}, Bytes{1, 2, 3}},
        {"SetSDKFormat", 140, {}, {method(140)}, zero},
        {"GetDevSencesInfo", 132, {}, {method(132)}, zero},
    };
    // Name, DISPID and the code sent as the first argument of 14. The two arguments after it carry
    // the speed, still 0 here.
    const std::tuple<const char*, am::DispId, uint32_t> directions[] = {
        {"PtzUp", 18, 1},     {"PtzDown", 19, 3},  {"PtzLeft", 20, 5},  {"PtzRight", 21, 7},
        {"PtzJin", 22, 21},   {"PtzYuan", 23, 23}, {"PtzShen", 24, 25}, {"PtzSu", 25, 27},
        {"PtzSmall", 26, 17}, {"PtzBig", 27, 19},
    };
    for (const auto& [name, id, code] : directions) {
        cases.push_back({name, id, {}, {method(14, {code, 0u, 0u})}, yes});
    }
    // All eight steps make the same call, 55 without arguments, so the log cannot tell them apart;
    // only the name and DISPID differ.
    const std::pair<const char*, am::DispId> colour_steps[] = {
        {"BrightAdd", 29},      {"BrightReduce", 30},  {"ContrastAdd", 31},
        {"ContrastReduce", 32}, {"SaturationAdd", 33}, {"SaturationReduce", 34},
        {"HueAdd", 35},         {"HueReduce", 36},
    };
    for (const auto& [name, id] : colour_steps) {
        cases.push_back({name, id, {}, {method(55)}, yes});
    }
    // Getters of exchange files and setters of records: the same member of
    // the video control, the record's bytes handed on unchanged.
    const std::tuple<const char*, am::DispId, am::DispId> getters[] = {
        {"GetDevMailInfo", 93, 88},      {"GetOSDInfo", 95, 90},
        {"GetKVNetInfo", 97, 92},        {"GetKVTimeInfo", 100, 95},
        {"GetMotionDetection", 103, 98}, {"GetI2ODetection", 105, 100},
        {"GetCoverDetection", 107, 102}, {"GetTimingCapture", 109, 104},
        {"GetTimingRecord", 111, 106},   {"GetSoundDetection", 114, 120},
        {"GetCloudAlarmInfo", 135, 135},
    };
    for (const auto& [name, id, target] : getters) {
        cases.push_back({name, id, {}, {method(target)}, empty_text});
    }
    // The target cannot be worked out from the member's own number. Rows 94 to 112 go five lower
    // (94 to 89), except SetI2ODetection, where 106 goes to 122 and not 101. SetSoundDetection
    // goes from 115 to 121, and from 134 on both numbers are equal.
    const std::tuple<const char*, am::DispId, am::DispId> setters[] = {
        {"SetDevMailInfo", 94, 89},      {"SetOSDInfo", 96, 91},
        {"SetKVNetInfo", 98, 93},        {"SetKVInitSet", 99, 94},
        {"SetKVTimeInfo", 101, 96},      {"SetMotionDetection", 104, 99},
        {"SetI2ODetection", 106, 122},   {"SetCoverDetection", 108, 103},
        {"SetTimingCapture", 110, 105},  {"SetTimingRecord", 112, 107},
        {"SetSoundDetection", 115, 121}, {"SetApWifi", 134, 134},
        {"SetCloudAlarmInfo", 136, 136}, {"DelSDRecords", 137, 137},
        {"SetSDRecordInf", 139, 139},
    };
    for (const auto& [name, id, target] : setters) {
        cases.push_back({name, id, {kRecord}, {method(target, {kRecord})}, zero});
    }
    // Takes a record as the setters do but returns text as the getters do, so it fits neither
    // loop.
    cases.push_back({"SearchKVLOGInf", 102, {kRecord}, {method(97, {kRecord})}, empty_text});
    // Last: the directions above run at the speed SetInit left (0).
    cases.push_back({"SetSpeed", 54, {3}, {}, yes});
    return cases;
}

// The members with logic of their own, tested in facade_builders_test.cpp.
const std::set<am::DispId> kBuilders = {ombrel::kAboutBox,  ombrel::kShowWindow, ombrel::kPlay,
                                        ombrel::kPlayIndex, ombrel::kTestPlay,   ombrel::kPlayVideo,
                                        ombrel::kSetInit};

TEST_F(FacadeTest, EveryForwardingMemberReachesItsDispid) {
    // Answers for the rows whose result comes from the video control. 75 answers 0xFFFFFFFF, which
    // ModifyPwd has to return as the signed -1.
    log.answers.insert({{60, true},
                        {61, "dev"},
                        {62, int32_t{8001}},
                        {75, 0xFFFFFFFFu},
                        {78, int32_t{40}},
                        {80, Bytes{9}},
                        {84, "#base"},
                        {138, Bytes{1, 2, 3}}});
    init();
    for (const ForwardCase& c : forward_cases()) {
        // Each row is compared with the complete log, so calls of the row before must not remain.
        log.calls.clear();
        // The name is resolved first, so a member listed under the wrong DISPID fails here and not
        // as a puzzling difference in calls.
        ASSERT_EQ(facade->getIdsOfNames(c.name), c.dispid) << c.name;
        const am::Result r = facade->invoke(c.dispid, am::Kind::Method, am::Args(c.args));
        ASSERT_TRUE(r.ok()) << c.name << " " << am::error_name(r.error());
        EXPECT_EQ(r.value(), c.result) << c.name;
        EXPECT_EQ(log.calls, c.calls) << c.name;
    }
}

TEST_F(FacadeTest, TheTableHoldsEveryMethodAndProperty) {
    std::set<am::DispId> methods;
    std::set<am::DispId> gets;
    std::set<am::DispId> puts;
    for (const am::Member& m : facade->members()) {
        // One set for each kind, because a property has the same DISPID for its get and its put; a
        // number may be used only once within a kind.
        auto& set = m.kind == am::Kind::Method ? methods : m.kind == am::Kind::Get ? gets : puts;
        EXPECT_TRUE(set.insert(m.dispid).second) << "twice: " << m.name;
    }
    // 98 forwarding rows and the 7 of kBuilders make 105. A new method changes this count and
    // needs a row or an entry in kBuilders.
    EXPECT_EQ(methods.size(), 105u);
    EXPECT_EQ(gets.size(), 23u);
    // Every property can be both read and written.
    EXPECT_EQ(puts, gets);
    std::set<am::DispId> tested = kBuilders;
    for (const ForwardCase& c : forward_cases())
        tested.insert(c.dispid);
    // Fails both for a method without a test and for a row whose DISPID the facade does not list
    // as a method.
    EXPECT_EQ(tested, methods);
}

TEST_F(FacadeTest, StoredPropertiesKeepTheirValues) {
    EXPECT_EQ(am::get<std::string>(*facade, ombrel::kUrl), "URL");
    EXPECT_EQ(am::get<int32_t>(*facade, ombrel::kUrlPort), 7);
    // SetUp leaves this one and kRemoteType alone, so they show the values a new facade starts
    // with.
    EXPECT_EQ(am::get<std::string>(*facade, ombrel::kXianName), "");
    EXPECT_EQ(am::get<int32_t>(*facade, ombrel::kRemoteType), 0);
    EXPECT_EQ(facade->getIdsOfNames("SEVER1"), ombrel::kSever1);
    EXPECT_EQ(am::put(*facade, ombrel::kUrl, 5), am::Error::TypeMismatch);
    // Setting a property alone calls nothing (no host dialog yet).
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(FacadeTest, FolderPropertiesReachTheVideoControlOnceItExists) {
    init();
    am::put(*facade, ombrel::kCapturePath, "/new-snap");
    am::put(*facade, ombrel::kRecordPath, "/new-rec");
    am::put(*facade, ombrel::kCapturePath1, "/t.jpg");
    // Each folder is sent as soon as it is set, without waiting for a capture. kCapturePath1 is
    // set too but causes no call.
    EXPECT_EQ(log.calls, (std::vector<Call>{put(69, "/new-snap"), put(70, "/new-rec")}));
}

// With speed 3, PtzUp sends its code 1 and the speed twice, {1, 3, 3}. PtzStart keeps its fixed
// 250 and 0 whatever the speed.
TEST_F(FacadeTest, PtzDirectionsCarryTheStoredSpeed) {
    init();
    am::call(*facade, ombrel::kSetSpeed, 3);
    am::call(*facade, ombrel::kPtzUp);
    am::call(*facade, ombrel::kPtzStart);
    EXPECT_EQ(log.calls,
              (std::vector<Call>{method(14, {1u, 3u, 3u}), method(14, {38u, 250u, 0u})}));
}

// Both go to DISPID 56 with the value unchanged, so SetHZ acts as a second name for SetHue.
TEST_F(FacadeTest, SetHzAndSetHueMakeTheSameCall) {
    init();
    am::call(*facade, ombrel::kSetHZ, 100);
    am::call(*facade, ombrel::kSetHue, 100);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0], log.calls[1]);
}

// 5 and 6 are dropped without a call; the other values tried are passed on as a bool, so 0 gives
// false and both 1 and 7 give true.
TEST_F(FacadeTest, ControlAllFiveAndSixAreNotForwarded) {
    init();
    for (int32_t v : {5, 6})
        am::call(*facade, ombrel::kSetIsControlAll, v);
    EXPECT_TRUE(log.calls.empty());
    for (int32_t v : {1, 0, 7})
        am::call(*facade, ombrel::kSetIsControlAll, v);
    EXPECT_EQ(log.calls,
              (std::vector<Call>{method(77, {true}), method(77, {false}), method(77, {true})}));
}

TEST_F(FacadeTest, ClearVideoTakesOnlyADeviceIdentifier) {
    init();
    // 0x3FFFFFFF lies just below the range kDevice (0x40000005) belongs to. -1 must be refused as
    // well, although it would be a large number if read as unsigned.
    for (int32_t v : {0, 1, 7, -1, 0x3FFFFFFF}) {
        EXPECT_EQ(am::call<bool>(*facade, ombrel::kClearVideo, v), false) << v;
    }
    EXPECT_TRUE(log.calls.empty());
}

// Three refusals, each with its own error: a missing argument, text where a number is due, and a
// put on a member that is a method only.
TEST_F(FacadeTest, ArgumentsAreCheckedBeforeAnythingIsForwarded) {
    init();
    EXPECT_EQ(facade->invoke(ombrel::kSetKVNetInfo, am::Kind::Method, {}).error(),
              am::Error::BadArgumentCount);
    EXPECT_EQ(facade->invoke(ombrel::kSetHue, am::Kind::Method, {"x"}).error(),
              am::Error::TypeMismatch);
    EXPECT_EQ(facade->invoke(ombrel::kPlay, am::Kind::Put, {1}).error(), am::Error::MemberNotFound);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(FacadeTest, BeforeSetInitMembersReachNothingAndGiveZeroValues) {
    EXPECT_EQ(am::call<std::string>(*facade, ombrel::kGetDevBaseInfo), "");
    // Looks at the raw result: even with no control to ask, the value has the member's declared
    // type, an empty String and not an empty Variant.
    EXPECT_EQ(facade->invoke(ombrel::kGetDevBaseInfo, am::Kind::Method, {}).value().type(),
              am::Type::String);
    EXPECT_EQ(am::call<bool>(*facade, ombrel::kIsPlay), false);
    EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kPlay), 0);
    // Calling members must not create the video control as a side effect; that is left to SetInit.
    EXPECT_EQ(log.created, 0);
    EXPECT_TRUE(log.calls.empty());
}

}  // namespace
}  // namespace ombrel_test
