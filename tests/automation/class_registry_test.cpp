// The class registry by ProgID and by CLSID, and the module entry points.
#include <gtest/gtest.h>

#include "tests/automation/test_control.h"

namespace automation_test {
namespace {

constexpr const char* kProgId = "Corvane.AutomationTest.1";
constexpr const char* kClsid = "{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}";

// The parse result is dereferenced unchecked, so clsid must be a well-formed GUID text. The lambda
// builds a new TestControl for each object created.
am::ClassInfo test_class(const char* prog_id = kProgId, const char* clsid = kClsid) {
    return {prog_id, *am::Guid::parse(clsid), [] { return std::make_unique<TestControl>(); }};
}

TEST(AutomationRegistry, CreatesByProgIdAndByClsid) {
    am::ClassRegistration registration(test_class());
    ASSERT_TRUE(registration.registered());
    // One class under five spellings: the ProgID in either case, and the CLSID in either case,
    // with braces or without.
    const char* names[] = {
        kProgId,
        "corvane.automationtest.1",
        kClsid,
        "{0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9}",
        "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9",
    };
    for (const char* name : names) {
        std::unique_ptr<am::Dispatch> object = am::ClassRegistry::process().create(name);
        ASSERT_NE(object, nullptr) << name;
        // Finding a member of TestControl shows that the name led to the registered class, not
        // just to some object.
        EXPECT_EQ(object->getIdsOfNames("join"), kJoin);
    }
    EXPECT_EQ(am::ClassRegistry::process().clsid_of(kProgId)->text(), kClsid);
    EXPECT_NE(am::ClassRegistry::process().create(*am::Guid::parse(kClsid)), nullptr);
}

TEST(AutomationRegistry, UnknownNamesCreateNothing) {
    am::ClassRegistration registration(test_class());
    // Near misses: the first lacks the ".1" of the ProgID, and the third differs from kClsid only
    // in its last digit, F0 for F9. Neither a prefix nor a close match may create an object.
    const char* names[] = {"Corvane.AutomationTest", "", "{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F0}",
                           "{not-a-clsid}"};
    for (const char* name : names) {
        EXPECT_EQ(am::ClassRegistry::process().create(name), nullptr) << name;
    }
}

TEST(AutomationRegistry, ATakenProgIdOrClsidIsRefused) {
    // Each later registration collides on one key only: same_prog_id has a fresh CLSID and a
    // ProgID that differs just in case, same_clsid has a fresh ProgID. So either key alone is
    // enough for a refusal. The first must stay alive throughout, since its end would free both
    // keys.
    am::ClassRegistration first(test_class());
    am::ClassRegistration same_prog_id(
        test_class("CORVANE.AUTOMATIONTEST.1", "{11111111-2222-3333-4444-555555555555}"));
    am::ClassRegistration same_clsid(test_class("Corvane.Other.1", kClsid));
    EXPECT_TRUE(first.registered());
    EXPECT_FALSE(same_prog_id.registered());
    EXPECT_FALSE(same_clsid.registered());
}

TEST(AutomationRegistry, ARegistrationLastsAsLongAsItsObject) {
    {
        // The inner scope ends the registration, and both of its keys must go with it.
        am::ClassRegistration registration(test_class());
        EXPECT_TRUE(am::ClassRegistry::process().contains(kProgId));
    }
    EXPECT_FALSE(am::ClassRegistry::process().contains(kProgId));
    EXPECT_FALSE(am::ClassRegistry::process().contains(kClsid));
}

TEST(AutomationModule, EntryPoints) {
    am::ClassRegistration registration(test_class());
    EXPECT_EQ(am::module_register_server(), 0);
    EXPECT_EQ(am::module_unregister_server(), 0);
    // The result points to the registered factory, hence the dereference before the call. The
    // registration above must still be alive here.
    const am::Factory* factory = am::module_class_object(kClsid);
    ASSERT_NE(factory, nullptr);
    EXPECT_NE((*factory)(), nullptr);
    EXPECT_EQ(am::module_class_object("{00000000-0000-0000-0000-000000000000}"), nullptr);
    EXPECT_EQ(am::module_class_object(nullptr), nullptr);
}

struct GuidCase {
    const char* text;
    bool valid;
};

TEST(AutomationGuid, ParseAndPrint) {
    // The fourth text loses a hyphen but gains a digit, so its length is still 38 and only the
    // hyphen's place gives it away. The fifth has the right length too, but G is no hex digit.
    const GuidCase cases[] = {
        {"{5F92E466-CF96-47B4-9BA9-21688BABE631}", true},
        {"5f92e466-cf96-47b4-9ba9-21688babe631", true},
        {"{5F92E466-CF96-47B4-9BA9-21688BABE631", false},
        {"{5F92E466CF96-47B4-9BA9-21688BABE6310}", false},
        {"{5F92E466-CF96-47B4-9BA9-21688BABE63G}", false},
        {"{5F92E466-CF96-47B4-9BA9-21688BABE63}", false},
        {"", false},
    };
    for (const GuidCase& c : cases) {
        const std::optional<am::Guid> g = am::Guid::parse(c.text);
        EXPECT_EQ(g.has_value(), c.valid) << c.text;
        if (g) {
            // Both valid texts are the same GUID, so the lower-case one without braces must also
            // print in upper case with braces.
            EXPECT_EQ(g->text(), "{5F92E466-CF96-47B4-9BA9-21688BABE631}");
        }
    }
}

}  // namespace
}  // namespace automation_test
