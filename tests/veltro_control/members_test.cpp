// Members forwarded to the classes that serve them, as a host sees them
// without a device: the settings members without a settings connection, the
// firmware members, and which members still wait for their class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_fixture.h"
#include "platform/automation/automation.h"
#include "tests/support/files.h"
#include "veltro/control/member_bindings.h"
#include "veltro/veltro.h"

namespace {

using platform::automation::Bytes;
using platform::automation::Kind;
using platform::automation::Variant;
using veltro_control_test::ControlTest;

// One call and the answer expected from it. The arguments stand in the order the member takes
// them, and the answer is a Variant because the results differ in type.
struct NoConnectionCase {
    const char* name;
    int32_t dispid;
    std::vector<Variant> args;
    Variant answer;
};

class WithoutSettingsConnection : public ControlTest,
                                  public ::testing::WithParamInterface<NoConnectionCase> {};

TEST_P(WithoutSettingsConnection, SettingsMembersAnswerAsWithoutADevice) {
    // The untyped invoke is used, as one test body has to serve members with different arguments
    // and result types.
    const auto result = control().invoke(GetParam().dispid, Kind::Method, GetParam().args);
    // Having no connection is not an automation error: the call itself succeeds and the bad news
    // is in the value. The assert also stops the test before value() is read from a failed result.
    ASSERT_TRUE(result.ok()) << platform::automation::error_name(result.error());
    EXPECT_EQ(result.value(), GetParam().answer);
}

// Empty texts for the members that take four strings.
const Variant kFourTexts[] = {Variant(""), Variant(""), Variant(""), Variant("")};

// The answers follow no common rule, so each member needs its own row: 1 for SetKVNetInfo, -1 for
// GetDevSencesInfo, 2 for GetWiFiState, 0 for GetDevID and an empty text for GetKVNetInfo. Types
// matter too: GetVideoParam answers the text "1", ConnectDevice an unsigned 1. A host may depend
// on these exact values, so a change here is a change of interface.
INSTANTIATE_TEST_SUITE_P(
    Members, WithoutSettingsConnection,
    ::testing::Values(
        NoConnectionCase{"SetKVNetInfo",
                         veltro::method::kSetKVNetInfo,
                         {Variant(Bytes(86, 0))},
                         Variant(int32_t{1})},
        NoConnectionCase{"GetKVNetInfo", veltro::method::kGetKVNetInfo, {}, Variant("")},
        NoConnectionCase{"GetCloudAlarmInfo", veltro::method::kGetCloudAlarmInfo, {}, Variant("")},
        NoConnectionCase{
            "GetDevSencesInfo", veltro::method::kGetDevSencesInfo, {}, Variant(int32_t{-1})},
        NoConnectionCase{"GetWiFiState",
                         veltro::method::kGetWiFiState,
                         {kFourTexts[0], kFourTexts[1], kFourTexts[2], kFourTexts[3]},
                         Variant(int32_t{2})},
        NoConnectionCase{"GetVideoParam",
                         veltro::method::kGetVideoParam,
                         {kFourTexts[0], kFourTexts[1], kFourTexts[2], kFourTexts[3]},
                         Variant("1")},
        NoConnectionCase{"GetSDRecordInf",
                         veltro::method::kGetSDRecordInf,
                         {Variant(int32_t{0})},
                         Variant(int32_t{1})},
        NoConnectionCase{"SetSDKFormat", veltro::method::kSetSDKFormat, {}, Variant(int32_t{1})},
        NoConnectionCase{"DelSDRecords",
                         veltro::method::kDelSDRecords,
                         {Variant(int32_t{0})},
                         Variant(int32_t{1})},
        NoConnectionCase{
            "ConnectDeviceWithAPort",
            veltro::method::kConnectDevice,
            {Variant(""), Variant("SN1"), Variant(uint16_t{8001}), Variant("admin"), Variant("pw")},
            Variant(uint32_t{1})},
        NoConnectionCase{"GetDevID", veltro::method::kGetDevID, {}, Variant(int32_t{0})}),
    [](const auto& info) { return std::string(info.param.name); });

// Both calls answer -1, so the result alone does not tell a host whether it named a thumbnail or
// asked for an upgrade that could not start.
TEST_F(ControlTest, UpdateFirmwareWithOneHundredNamesTheThumbnailAndStartsNothing) {
    using platform::automation::call;
    EXPECT_EQ(call<int32_t>(control(), veltro::method::kUpdateFirmware, uint32_t{100},
                            std::string("/tmp/thumb.jpg")),
              -1);
    // No device of that identifier: nothing to upgrade.
    EXPECT_EQ(call<int32_t>(control(), veltro::method::kUpdateFirmware, uint32_t{0x40000001},
                            std::string("/tmp/fw.pk2")),
              -1);
    // Neither call may send the host a notice; the return value is all it gets.
    EXPECT_EQ(notices_.count(), 0u);
}

// A file with the wrong content and a file that does not exist give the same -1, and neither is
// reported as an automation error.
TEST_F(ControlTest, VerifyFileRefusesWhatIsNotAFirmwarePackage) {
    const std::filesystem::path file = root_ / "not-a-package.bin";
    test_support::write_text(file, "hello");
    EXPECT_EQ(
        platform::automation::call<int32_t>(control(), veltro::method::kVerifyFile, file.string()),
        -1);
    EXPECT_EQ(platform::automation::call<int32_t>(control(), veltro::method::kVerifyFile,
                                                  (root_ / "missing").string()),
              -1);
}

// Members still waiting for their class answer with their failure value.
TEST_F(ControlTest, MembersNotWiredYetAnswerWithTheirFailureValue) {
    // The list comes from the control's own code, so a member that is removed from it when its
    // class arrives leaves this test without an edit here.
    for (const veltro::control::UnwiredMember& member : veltro::control::UnwiredMembers()) {
        // Adds the member's number to each failure message, since all members share the checks
        // below.
        SCOPED_TRACE(member.dispid);
        // Looked up by number and kind together, as a property's read and write can share one
        // number.
        const platform::automation::Member* row =
            platform::automation::find_member(control().members(), member.dispid, member.kind);
        // Must stop the test, because row is dereferenced in the next loop.
        ASSERT_NE(row, nullptr);
        std::vector<Variant> args;
        // Builds one zero or empty argument for each type the member declares, so that count and
        // types fit the call and the answer cannot be blamed on bad arguments.
        for (platform::automation::Type type : row->args) {
            switch (type) {
                case platform::automation::Type::String:
                    args.emplace_back("");
                    break;
                case platform::automation::Type::Bytes:
                    args.emplace_back(Bytes{});
                    break;
                case platform::automation::Type::Bool:
                    args.emplace_back(false);
                    break;
                case platform::automation::Type::UI2:
                    // The explicit type matters: a plain 0 is an int and would not make a 16-bit
                    // unsigned Variant. The same holds for the 32-bit case below.
                    args.emplace_back(uint16_t{0});
                    break;
                case platform::automation::Type::UI4:
                    args.emplace_back(uint32_t{0});
                    break;
                // Types not named above get a signed 32-bit zero. A type that cannot be called
                // with that needs its own case here.
                default:
                    args.emplace_back(int32_t{0});
                    break;
            }
        }
        const auto result = control().invoke(member.dispid, member.kind, args);
        ASSERT_TRUE(result.ok());
        // A member without a result only has to succeed; there is no value to compare with its
        // failure value.
        if (row->result != platform::automation::Type::Empty) {
            EXPECT_EQ(result.value(), member.failure);
        }
    }
}

}  // namespace
