// The facade over the real video control in one process: loaded as a
// module, it loads libveltro.so from its own folder, creates the video
// control by ProgID and drives it by DISPID.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "ombrel/ombrel.h"
#include "platform/automation/automation.h"

namespace {

namespace am = platform::automation;

std::string library_dir() {
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return std::string(bin ? bin : ".") + "/../lib";
}

TEST(FacadeOverVideoControl, SetInitLoadsAndCreatesTheVideoControl) {
    am::ClassRegistry& registry = am::ClassRegistry::process();
    ASSERT_FALSE(registry.contains(ombrel::kVideoControlProgId));
    ASSERT_NE(dlopen((library_dir() + "/libombrel.so").c_str(), RTLD_NOW | RTLD_LOCAL), nullptr)
        << dlerror();
    std::unique_ptr<am::Dispatch> facade = registry.create(ombrel::kProgId);
    ASSERT_NE(facade, nullptr);
    facade->widget()->resize(800, 600);
    facade->widget()->show();

    am::call(*facade, ombrel::kSetInit, 0);
    EXPECT_TRUE(registry.contains(ombrel::kVideoControlProgId));
    EXPECT_TRUE(am::call<bool>(*facade, ombrel::kShowWindow, 16));
    EXPECT_FALSE(am::call<bool>(*facade, ombrel::kIsPlay));
    EXPECT_EQ(am::call<std::string>(*facade, ombrel::kGetCurIndexUrl), "");
    // No settings connection: the video control's getters give nothing.
    EXPECT_EQ(am::call<std::string>(*facade, ombrel::kGetKVTimeInfo), "");
    EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kGetDevSencesInfo), -1);
    EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kShowIndex, -1), 1);
    EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kPlayVideo, 5), -1);
    // The facade's arguments meet the video control's declared types.
    am::put(*facade, ombrel::kCapturePath, "/tmp");
    const am::Result r =
        facade->invoke(ombrel::kSetKVTimeInfo, am::Kind::Method, {am::Bytes(4, 0)});
    EXPECT_TRUE(r.ok()) << am::error_name(r.error());
    facade.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A mode that makes no split view leaves the pane members nothing to act
// on: they answer without a pane, and the facade's builders too.
TEST(FacadeOverVideoControl, PaneMembersAfterAModeWithoutASplitView) {
    am::ClassRegistry& registry = am::ClassRegistry::process();
    ASSERT_NE(dlopen((library_dir() + "/libombrel.so").c_str(), RTLD_NOW | RTLD_LOCAL), nullptr)
        << dlerror();
    for (const int32_t mode : {2, -1, 101}) {
        std::unique_ptr<am::Dispatch> facade = registry.create(ombrel::kProgId);
        ASSERT_NE(facade, nullptr);
        facade->widget()->resize(640, 480);
        facade->widget()->show();
        am::call(*facade, ombrel::kSetInit, mode);
        for (const int32_t pane : {0, 3, 107}) {
            EXPECT_TRUE(am::call<bool>(*facade, ombrel::kStopIndex, pane)) << mode;
            EXPECT_TRUE(am::call<bool>(*facade, ombrel::kCaptureIndex, pane)) << mode;
        }
        EXPECT_TRUE(am::call<bool>(*facade, ombrel::kStopPlay)) << mode;
        EXPECT_FALSE(am::call<bool>(*facade, ombrel::kIsPlay)) << mode;
        EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kPlayVideo, 5), -1) << mode;
        facade.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
