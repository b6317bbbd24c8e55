// The settings container and each of its pages as a person sees them, in
// both languages: no control cut or covered, no text cut, no two named
// controls over one another, and every control has a spoken name. With
// CORVANE_SHOT_DIR=<folder> each one is also saved as a picture.
#include <QTest>
#include <memory>
#include <string>

#include "corvane/devsettings/device_log_page.h"
#include "corvane/devsettings/page_slots.h"
#include "corvane/devsettings/settings_page.h"
#include "corvane/devsettings/wireless_page.h"
#include "tests/corvane_devsettings/devsettings_fixture.h"
#include "tests/support/window_look_expect.h"

namespace devsettings_test {
namespace {

using ds::PageSlot;

struct Language {
    const char* name;
    const char* file;
    std::string_view skin;
};
const Language kLanguages[] = {
    {"Chinese", "SimpChinese.lang", corvane::lang::kChineseSkinDir},
    {"English", "SimpEnglish.lang", corvane::lang::kEnglishSkinDir},
};

using test_support::ExpectLooksRight;

class WindowLook : public SettingsTest {
protected:
    void Choose(const Language& language) {
        corvane::lang::SetSkinDir(language.skin);
        corvane::lang::SetLanguageFile(SourceDir() / "resources/Language" / language.file);
    }
};

TEST_F(WindowLook, ContainerAndEachPageInBothLanguages) {
    facade_->set_net_file(std::string(kNetFileA));
    facade_->set_base_info(kBaseInfo);
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.name);
        Choose(language);
        // The demonstration account's hint stands under the menu.
        corvane::app::g_demoAccount = 1;
        ds::DeviceSettingsDialog* demo = OpenConnected(0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(demo));
        EXPECT_TRUE(demo->demo_hint()->isVisible());
        ExpectLooksRight(demo, std::string("settings-demo-") + language.name);
        demo->done(0);
        ASSERT_TRUE(WaitFor([&] { return !opened_.back(); }));
        corvane::app::g_demoAccount = 0;

        ds::DeviceSettingsDialog* d = OpenConnected(0);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        for (const ds::PageSlotRow& row : ds::PageSlotRows()) {
            d->OpenGroup(row.group);
            d->ShowSlot(row.slot);
            ASSERT_EQ(d->shown_page(), d->page(row.slot)) << row.object_name;
            ExpectLooksRight(d, std::string("settings-") + row.object_name + "-" + language.name);
        }
        // The pages the container opens beside itself.
        ds::WirelessPage wireless(nullptr);
        wireless.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wireless));
        ExpectLooksRight(&wireless, std::string("settings-wireless-") + language.name);
        QWidget host;
        host.resize(ds::kPageRect.size());
        auto* log = new ds::DeviceLogPage(d->context(), &host);
        log->setGeometry(host.rect());
        log->show();
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        ExpectLooksRight(&host, std::string("settings-log-") + language.name);
        d->done(0);
        ASSERT_TRUE(WaitFor([&] { return !opened_.back(); }));
    }
}

}  // namespace
}  // namespace devsettings_test
