/*
 * Maps each DISPID to a handler through one static member table and fires the control's alert
 * event. Echo rows hand their argument back, bound rows call ordinary member functions, and
 * property rows read or write `color`. Handlers get the control as a parameter, so all instances
 * can share the table, and most add to `calls` so a test can see that they ran.
 */
#include "tests/automation/test_control.h"

namespace automation_test {

namespace {

// Reads args[0] without a size check, so each row that uses it must declare one parameter.
am::Variant echo(TestControl& c, am::Args args) {
    ++c.calls;
    return args[0];
}

}  // namespace

TestControl::TestControl()
    : events_({{kOnAlert, "onalert", {am::Type::I4, am::Type::UI4}}, {kOnClick, "onclick", {}}}) {}

const am::MemberTable<TestControl>& TestControl::member_table() {
    // Built once, on the first call; the handlers must therefore capture nothing of a particular
    // control.
    static const am::MemberTable<TestControl> table = [] {
        using T = am::Type;
        am::MemberTable<TestControl> t;
        t.method(kEchoI2, "EchoI2", {T::I2}, T::Variant, echo)
            .method(kEchoI4, "EchoI4", {T::I4}, T::Variant, echo)
            .method(kEchoUI2, "EchoUI2", {T::UI2}, T::Variant, echo)
            .method(kEchoUI4, "EchoUI4", {T::UI4}, T::Variant, echo)
            .method(kEchoBool, "EchoBool", {T::Bool}, T::Variant, echo)
            .method(kEchoString, "EchoString", {T::String}, T::Variant, echo)
            .method(kEchoBytes, "EchoBytes", {T::Bytes}, T::Variant, echo)
            .method(kEchoVariant, "EchoVariant", {T::Variant}, T::Variant, echo)
            .bind<&TestControl::Join>(kJoin, "Join")
            .bind<&TestControl::Total>(kTotal, "Total")
            .bind<&TestControl::Reset>(kReset, "Reset")
            .bind<&TestControl::ColorOf>(kColorOf, "ColorOf")
            .method(kPassOn, "PassOn", {T::I4}, T::I4,
                    [](TestControl& c, am::Args a) -> am::Result {
                        ++c.calls;
                        // The call is counted before the refusal: 0 gives TypeMismatch and raises
                        // `calls`, while 5 comes back as 5.
                        if (a[0].i4() == 0) return am::Result::failure(am::Error::TypeMismatch);
                        return a[0];
                    })
            .getter(kColor, "backgroundColor", T::UI4,
                    [](TestControl& c, am::Args) {
                        ++c.calls;
                        return am::Variant(c.color);
                    })
            .setter(kColor, "backgroundColor", T::UI4,
                    [](TestControl& c, am::Args a) {
                        ++c.calls;
                        c.color = a[0].ui4();
                        return am::Variant();
                    })
            .getter(kVersion, "Version", T::String,
                    [](TestControl& c, am::Args) {
                        ++c.calls;
                        return am::Variant("1.0");
                    })
            .method(kFireAlert, "FireAlert", {T::I4, T::UI4}, T::Empty,
                    [](TestControl& c, am::Args a) {
                        ++c.calls;
                        // The argument order must match the types the constructor declares for
                        // onalert: I4, then UI4.
                        c.events_.fire(kOnAlert, {a[0], a[1]});
                        return am::Variant();
                    });
        return t;
    }();
    return table;
}

std::string TestControl::Join(std::string text, int32_t number, bool flag) {
    ++calls;
    return text + "/" + std::to_string(number) + "/" + (flag ? "yes" : "no");
}

uint32_t TestControl::Total(uint32_t a, uint16_t b) {
    ++calls;
    // Unsigned, so it wraps: 0xFFFFFFFF + 1 gives 0.
    return a + b;
}

uint32_t TestControl::ColorOf(const std::string& name) const {
    // Const, so it leaves `calls` alone; a name other than "color" gives 0.
    return name == "color" ? color : 0;
}

void TestControl::Reset() {
    ++calls;
    color = 0;
}

}  // namespace automation_test
