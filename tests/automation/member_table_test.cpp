// The dispatch contract over the test control's member table.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/automation/test_control.h"

namespace automation_test {
namespace {

using am::Error;
using am::Kind;
using am::Variant;

// An empty dispid means that the name must not be found.
struct NameCase {
    const char* name;
    std::optional<am::DispId> dispid;
};

TEST(AutomationNames, GetIdsOfNamesIgnoresCase) {
    // Only case is ignored: "Echo" is a mere prefix of several members and "EchoI4 " has a
    // trailing space, and neither may match.
    const NameCase cases[] = {
        {"EchoI4", kEchoI4},    {"echoi4", kEchoI4},         {"ECHOUI2", kEchoUI2},
        {"join", kJoin},        {"BackgroundColor", kColor}, {"version", kVersion},
        {"Echo", std::nullopt}, {"EchoI4 ", std::nullopt},   {"", std::nullopt},
    };
    TestControl control;
    for (const NameCase& c : cases) {
        EXPECT_EQ(control.getIdsOfNames(c.name), c.dispid) << c.name;
    }
}

TEST(AutomationNames, EveryRowIsFoundByItsName) {
    TestControl control;
    // This also catches two rows that share a name under different DISPIDs, since a lookup returns
    // just one.
    for (const am::Member& m : control.members()) {
        EXPECT_EQ(control.getIdsOfNames(m.name), m.dispid) << m.name;
    }
}

// One call and its expected outcome. The text in what is printed when a check fails, to tell the
// rows apart.
struct CallCase {
    const char* what;
    am::DispId dispid;
    Kind kind;
    std::vector<Variant> args;
    Error error;
    Variant value;  // the result when error is None
};

// Each refused call must leave the control untouched: nothing of the member
// runs before its checks pass.
TEST(AutomationCalls, RefusedBeforeAnythingRuns) {
    // Some rows break two rules to fix which error wins. Join takes a text, an integer and a bool,
    // so {1, 2} has both a wrong first type and a missing argument, and the count is reported. A
    // put on a get-only property differs from a put on a method: the first gives PutNotSupported,
    // the second MemberNotFound.
    const std::vector<CallCase> cases = {
        {"no such DISPID", 99, Kind::Method, {}, Error::MemberNotFound, {}},
        {"AboutBox is not served", -552, Kind::Method, {}, Error::MemberNotFound, {}},
        {"too few", kEchoI4, Kind::Method, {}, Error::BadArgumentCount, {}},
        {"too many", kEchoI4, Kind::Method, {1, 2}, Error::BadArgumentCount, {}},
        {"bound, too many", kReset, Kind::Method, {1}, Error::BadArgumentCount, {}},
        {"count before types", kJoin, Kind::Method, {1, 2}, Error::BadArgumentCount, {}},
        {"last argument wrong", kJoin, Kind::Method, {"a", 1, "b"}, Error::TypeMismatch, {}},
        {"put on a get-only property", kVersion, Kind::Put, {"2.0"}, Error::PutNotSupported, {}},
        {"put on a method", kEchoI4, Kind::Put, {1}, Error::MemberNotFound, {}},
        {"get on a method", kEchoI4, Kind::Get, {}, Error::MemberNotFound, {}},
        {"property called as a method", kColor, Kind::Method, {}, Error::MemberNotFound, {}},
        {"put without a value", kColor, Kind::Put, {}, Error::BadArgumentCount, {}},
        {"get with an argument", kColor, Kind::Get, {1}, Error::BadArgumentCount, {}},
        {"put of a text", kColor, Kind::Put, {"red"}, Error::TypeMismatch, {}},
    };
    for (const CallCase& c : cases) {
        // A fresh control for each row, so calls starts at 0 and color at 0x00FF00 and a change
        // can come only from this call. A reset that ran in spite of its extra argument would show
        // as color 0.
        TestControl control;
        const am::Result r = control.invoke(c.dispid, c.kind, am::Args(c.args));
        EXPECT_EQ(r.error(), c.error) << c.what;
        EXPECT_EQ(control.calls, 0) << c.what;
        EXPECT_EQ(control.color, 0x00FF00u) << c.what;
    }
}

TEST(AutomationCalls, ServedCallsAndBoundMembers) {
    // In the second row 7u becomes a signed 7 and 0 becomes false, which gives "b/7/no". The sum
    // 4000000007 is above the I4 maximum of 2147483647 but still fits a UI4, so a signed step on
    // the way would show.
    const std::vector<CallCase> cases = {
        {"bound text result", kJoin, Kind::Method, {"a", 7, true}, Error::None, "a/7/yes"},
        {"bound, coerced", kJoin, Kind::Method, {"b", 7u, 0}, Error::None, "b/7/no"},
        {"bound UI4 result", kTotal, Kind::Method, {4000000000u, 7}, Error::None, 4000000007u},
        {"bound VOID", kReset, Kind::Method, {}, Error::None, {}},
        {"get", kColor, Kind::Get, {}, Error::None, 0x00FF00u},
        {"get coerces nothing", kVersion, Kind::Get, {}, Error::None, "1.0"},
        {"put of an I4", kColor, Kind::Put, {0x123}, Error::None, {}},
        {"handler result", kPassOn, Kind::Method, {5u}, Error::None, 5},
    };
    for (const CallCase& c : cases) {
        TestControl control;
        const am::Result r = control.invoke(c.dispid, c.kind, am::Args(c.args));
        EXPECT_EQ(r.error(), Error::None) << c.what;
        EXPECT_EQ(r.value(), c.value) << c.what;
        // Gets and puts count as calls too, and each must run its member exactly once.
        EXPECT_EQ(control.calls, 1) << c.what;
    }
}

TEST(AutomationCalls, AHandlerMayPassOnAnError) {
    TestControl control;
    // The argument passes the checks and the handler itself returns the error. That is why calls
    // is 1 here, while a mismatch found before the handler leaves it at 0.
    EXPECT_EQ(control.invoke(kPassOn, Kind::Method, {0}).error(), Error::TypeMismatch);
    EXPECT_EQ(control.calls, 1);
}

TEST(AutomationCalls, PutThenGetRoundTrips) {
    TestControl control;
    ASSERT_EQ(am::put(control, kColor, 0xABCDEFu), Error::None);
    EXPECT_EQ(am::get<uint32_t>(control, kColor), 0xABCDEFu);
}

TEST(AutomationCalls, TypedWrappersInvokeByDispid) {
    TestControl control;
    EXPECT_EQ(am::call<std::string>(control, kJoin, "x", -3, false), "x/-3/no");
    // The second argument is a uint16_t for a wider parameter, so the wrapper relies on the same
    // coercion as invoke: 1 + 2 gives 3.
    EXPECT_EQ(am::call<uint32_t>(control, kTotal, 1u, uint16_t{2}), 3u);
    EXPECT_EQ(am::call<uint32_t>(control, kColorOf, "color"), 0x00FF00u);
    // Must come after the color lookup above, which expects the starting color; the reset sets it
    // to 0.
    am::call(control, kReset);
    EXPECT_EQ(control.color, 0u);
    // A refused call gives the result type's zero value.
    EXPECT_EQ(am::call<uint32_t>(control, kTotal, 1u), 0u);
}

// One argument for an echo member, which returns what it received after coercion to its declared
// type.
struct CoercionCase {
    am::DispId echo;  // the echo member of the declared type
    Variant in;
    std::optional<Variant> out;  // nullopt: type mismatch
};

TEST(AutomationCoercion, AmongTheIntegerTypesAndBool) {
    // The integer rows sit on the edges of each range: 0x7FFFFFFF fits an I4 and 0x80000000 is one
    // too many, 65535 fits a UI2 and 65536 does not, -32768 fits an I2 and -32769 does not. A
    // value out of range is refused, not wrapped, so -1 never turns into a large unsigned number.
    // For a bool, each nonzero integer here counts as true, even -1, while true turns into the
    // integer 1.
    const CoercionCase cases[] = {
        {kEchoI4, uint32_t{5}, int32_t{5}},
        {kEchoI4, uint32_t{0x7FFFFFFF}, int32_t{0x7FFFFFFF}},
        {kEchoI4, uint32_t{0x80000000}, std::nullopt},
        {kEchoI4, uint16_t{65535}, int32_t{65535}},
        {kEchoI4, int16_t{-2}, int32_t{-2}},
        {kEchoI4, true, int32_t{1}},
        {kEchoI4, false, int32_t{0}},
        {kEchoUI4, int32_t{-1}, std::nullopt},
        {kEchoUI4, int32_t{0x40000001}, uint32_t{0x40000001}},
        {kEchoUI4, true, uint32_t{1}},
        {kEchoUI2, int32_t{65535}, uint16_t{65535}},
        {kEchoUI2, int32_t{65536}, std::nullopt},
        {kEchoUI2, uint32_t{80}, uint16_t{80}},
        {kEchoUI2, int32_t{-1}, std::nullopt},
        {kEchoI2, int32_t{-32768}, int16_t{-32768}},
        {kEchoI2, int32_t{-32769}, std::nullopt},
        {kEchoI2, uint16_t{32768}, std::nullopt},
        {kEchoBool, int32_t{7}, true},
        {kEchoBool, uint32_t{0}, false},
        {kEchoBool, int32_t{-1}, true},
        // Texts, blocks and empty values never coerce.
        {kEchoI4, "5", std::nullopt},
        {kEchoI4, Variant(), std::nullopt},
        {kEchoI4, am::Bytes{1, 2}, std::nullopt},
        {kEchoString, int32_t{5}, std::nullopt},
        {kEchoString, am::Bytes{0x41}, std::nullopt},
        {kEchoBytes, "AB", std::nullopt},
        {kEchoBytes, am::Bytes{0, 0x11, 0xAA}, am::Bytes{0, 0x11, 0xAA}},
        {kEchoString, "tëxt", "tëxt"},
        // A VARIANT parameter takes anything as it is.
        {kEchoVariant, uint16_t{9}, uint16_t{9}},
        {kEchoVariant, "v", "v"},
        {kEchoVariant, Variant(), Variant()},
    };
    for (const CoercionCase& c : cases) {
        TestControl control;
        // The braces pass one argument even when c.in is an empty Variant, so that row fails on
        // its type and not on the argument count.
        const am::Result r = control.invoke(c.echo, Kind::Method, {c.in});
        if (c.out) {
            EXPECT_EQ(r.error(), Error::None) << c.echo << " " << am::type_name(c.in.type());
            EXPECT_EQ(r.value(), *c.out) << c.echo << " " << am::type_name(c.in.type());
        } else {
            EXPECT_EQ(r.error(), Error::TypeMismatch)
                << c.echo << " " << am::type_name(c.in.type());
            // A failed coercion must stop the call before the echo member runs.
            EXPECT_EQ(control.calls, 0);
        }
    }
}

TEST(AutomationErrors, NamesAsTheHostPrintsThem) {
    // The texts are compared exactly, so changing one breaks this test even if the Error values
    // stay the same.
    EXPECT_EQ(am::error_name(Error::MemberNotFound), "member-not-found");
    EXPECT_EQ(am::error_name(Error::BadArgumentCount), "bad-argument-count");
    EXPECT_EQ(am::error_name(Error::TypeMismatch), "type-mismatch");
    EXPECT_EQ(am::error_name(Error::PutNotSupported), "put-not-supported");
}

}  // namespace
}  // namespace automation_test
