// libombrel.so as a module: its class registers when it loads, its entry
// points succeed, and the facade it makes creates the video control by
// ProgID through the class registry.
#include <dlfcn.h>

#include <cstdlib>

#include "tests/ombrel/facade_fixture.h"

namespace ombrel_test {
namespace {

std::string library_dir() {
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return std::string(bin ? bin : ".") + "/../lib";
}

TEST_F(FacadeTest, TheModuleRegistersTheFacadeWhichCreatesTheVideoControlByProgId) {
    void* module = dlopen((library_dir() + "/libombrel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Fn = int32_t (*)();
    auto reg = reinterpret_cast<Fn>(dlsym(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<Fn>(dlsym(module, "DllUnregisterServer"));
    auto object =
        reinterpret_cast<const void* (*)(const char*)>(dlsym(module, "DllGetClassObject"));
    ASSERT_TRUE(reg && unreg && object);
    EXPECT_EQ(reg(), 0);
    EXPECT_EQ(unreg(), 0);
    EXPECT_NE(object(ombrel::kClsid), nullptr);

    am::ClassRegistry& registry = am::ClassRegistry::process();
    EXPECT_EQ(registry.clsid_of("ombrelp2p_qe.ombrelctrl.1")->text(), ombrel::kClsid);
    std::unique_ptr<am::Dispatch> made = registry.create(ombrel::kClsid);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->widget(), nullptr);
    am::call(*made, ombrel::kSetInit, 0);
    am::call(*made, ombrel::kShowWindow, 16);
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(calls_of(8), (std::vector<Call>{method(8, {0})}));
    EXPECT_EQ(calls_of(29), (std::vector<Call>{method(29, {4, 4})}));
}

}  // namespace
}  // namespace ombrel_test
