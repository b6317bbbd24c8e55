// libveltro.so as a host meets it: it exports the module entry points and
// nothing else; loading it registers the video control's class; the control
// is created by ProgID and driven by DISPID only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QWidget>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/automation/automation.h"
#include "veltro/veltro.h"

namespace {

using platform::automation::ClassRegistry;
using platform::automation::Error;
using platform::automation::Kind;

// Checks a built shared library from the outside, in two ways. The first test compares the names
// in a word list and the library's defined dynamic symbols, each gathered into a set, with the
// same four literal names, so order and duplicates do not matter. The LoadedModule tests share one
// load, done in SetUpTestSuite, and then reach the control through the process-wide class registry
// or, for the raw entry points, through dlsym.
std::set<std::string> read_names(const char* path) {
    std::ifstream in(path);
    std::set<std::string> names;
    std::string word;
    while (in >> word)
        names.insert(word);
    return names;
}

// Returns an empty set when nm cannot be started or prints nothing. That set differs from the four
// expected names, so such a failure fails the export test instead of passing it.
std::set<std::string> defined_dynamic_symbols(const std::string& library) {
    FILE* pipe = popen(("nm -D --defined-only " + library).c_str(), "r");
    std::set<std::string> defined;
    if (pipe == nullptr) return defined;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line such as "0000000000001139 T DllCanUnloadNow" splits into address, type and name;
        // a line with fewer than three fields is skipped.
        if (!(fields >> address >> type >> name)) continue;
        // Local symbols of the table (lower-case types but the global
        // unique and weak ones) are not exports.
        if (std::isupper(static_cast<unsigned char>(type[0])) || type == "u" || type == "v" ||
            type == "w")
            defined.insert(name);
    }
    pclose(pipe);
    return defined;
}

TEST(VeltroModule, ExportsOnlyTheModuleEntryPoints) {
    const std::set<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject",
                                            "DllRegisterServer", "DllUnregisterServer"};
    EXPECT_EQ(read_names(VELTRO_EXPORTS_FILE), expected);
    EXPECT_EQ(defined_dynamic_symbols(VELTRO_LIBRARY), expected);
}

class LoadedModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::automation::load_module(VELTRO_LIBRARY, &error)) << error;
    }
};

TEST_F(LoadedModule, RegistersTheControlsClassUnderItsProgIdAndClsid) {
    EXPECT_TRUE(ClassRegistry::process().contains(veltro::kProgId));
    EXPECT_TRUE(ClassRegistry::process().contains(veltro::kClsid));
    EXPECT_EQ(ClassRegistry::process().clsid_of(veltro::kProgId),
              platform::automation::Guid::parse(veltro::kClsid));
}

TEST_F(LoadedModule, EntryPointsAnswerAsAControlModuleDoes) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so this also
    // proves that the fixture's load is still in place. The handle adds a reference, which the
    // dlclose at the end gives back.
    void* library = dlopen(VELTRO_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto reg = reinterpret_cast<int32_t (*)()>(dlsym(library, "DllRegisterServer"));
    auto get = reinterpret_cast<const void* (*)(const char*)>(dlsym(library, "DllGetClassObject"));
    ASSERT_NE(reg, nullptr);
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(reg(), 0);
    EXPECT_NE(get(veltro::kClsid), nullptr);
    EXPECT_EQ(get("{00000000-0000-0000-0000-000000000000}"), nullptr);
    dlclose(library);
}

TEST_F(LoadedModule, AHostCreatesTheControlByProgIdAndInvokesItByDispid) {
    std::unique_ptr<platform::automation::Dispatch> control =
        ClassRegistry::process().create(veltro::kProgId);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->widget(), nullptr);
    control->widget()->resize(320, 240);
    EXPECT_EQ(control->getIdsOfNames("GetDevBaseInfo"), veltro::method::kGetDevBaseInfo);
    EXPECT_EQ(platform::automation::call<uint32_t>(*control, veltro::method::kSetKvInfo, "a", "b",
                                                   "c", "d", "e", "f", "g"),
              0u);
    EXPECT_EQ(platform::automation::get<uint32_t>(*control, veltro::property::kBorderColor),
              0x00422921u);
    // Invoked directly rather than through the call helper, because the error itself is the
    // expected result: the id has a name in veltro::method, yet the control must not answer to it.
    EXPECT_EQ(control->invoke(veltro::method::kAboutBox, Kind::Method, {}).error(),
              Error::MemberNotFound);
    EXPECT_EQ(control->events().size(), static_cast<size_t>(veltro::kEventCount));
    ASSERT_NE(control->connection_point(), nullptr);
}

}  // namespace
