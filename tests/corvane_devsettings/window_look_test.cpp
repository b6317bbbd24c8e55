// The settings container and each of its pages as a person sees them, in
// both languages: no control cut or covered, no text cut, no two named
// controls over one another, and every control has a spoken name. With
// CORVANE_SHOT_DIR=<folder> each one is also saved as a picture.
#include <QLabel>
#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "corvane/devsettings/device_log_page.h"
#include "corvane/devsettings/page_slots.h"
#include "corvane/devsettings/settings_page.h"
#include "corvane/devsettings/wireless_page.h"
#include "tests/corvane_devsettings/devsettings_fixture.h"
#include "tests/support/qt_waits.h"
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
        ASSERT_TRUE(test_support::WaitWindowExposed(demo));
        EXPECT_TRUE(demo->demo_hint()->isVisible());
        ExpectLooksRight(demo, std::string("settings-demo-") + language.name);
        demo->done(0);
        ASSERT_TRUE(WaitFor([&] { return !opened_.back(); }));
        corvane::app::g_demoAccount = 0;

        ds::DeviceSettingsDialog* d = OpenConnected(0);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(test_support::WaitWindowExposed(d));
        for (const ds::PageSlotRow& row : ds::PageSlotRows()) {
            d->OpenGroup(row.group);
            d->ShowSlot(row.slot);
            ASSERT_EQ(d->shown_page(), d->page(row.slot)) << row.object_name;
            ExpectLooksRight(d, std::string("settings-") + row.object_name + "-" + language.name);
        }
        // The pages the container opens beside itself.
        ds::WirelessPage wireless(nullptr);
        wireless.show();
        ASSERT_TRUE(test_support::WaitWindowExposed(&wireless));
        ExpectLooksRight(&wireless, std::string("settings-wireless-") + language.name);
        QWidget host;
        host.resize(ds::kPageRect.size());
        auto* log = new ds::DeviceLogPage(d->context(), &host);
        log->setGeometry(host.rect());
        log->show();
        host.show();
        ASSERT_TRUE(test_support::WaitWindowExposed(&host));
        ExpectLooksRight(&host, std::string("settings-log-") + language.name);
        d->done(0);
        ASSERT_TRUE(WaitFor([&] { return !opened_.back(); }));
    }
}

// Every page says what it is, in one place and one type, its words whole,
// and nothing of the page stands in the heading's place.
TEST_F(WindowLook, EveryPageHasItsHeadingInOnePlace) {
    facade_->set_net_file(std::string(kNetFileA));
    facade_->set_base_info(kBaseInfo);
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.name);
        Choose(language);
        ds::DeviceSettingsDialog* d = OpenConnected(0);
        ASSERT_TRUE(test_support::WaitWindowExposed(d));
        std::optional<QFont> font;
        for (const ds::PageSlotRow& row : ds::PageSlotRows()) {
            SCOPED_TRACE(row.object_name);
            d->OpenGroup(row.group);
            d->ShowSlot(row.slot);
            ds::SettingsPage* page = d->page(row.slot);
            ASSERT_EQ(d->shown_page(), page);
            const QLabel* heading = page->heading();
            ASSERT_TRUE(heading && heading->isVisible());
            EXPECT_EQ(heading->text(), corvane::lang::GetLangText(row.heading_key));
            EXPECT_EQ(heading->geometry(), ds::kPageHeadingRect);
            EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->text()),
                      heading->contentsRect().width());
            if (!font) font = heading->font();
            EXPECT_EQ(heading->font(), *font);
            for (const QWidget* w : page->findChildren<QWidget*>()) {
                if (w == heading || !w->isVisible() || w->parentWidget() != page) continue;
                EXPECT_FALSE(w->geometry().intersects(heading->geometry()))
                    << w->metaObject()->className() << " " << w->objectName().toStdString()
                    << " at " << w->x() << "," << w->y();
            }
        }
        d->done(0);
        ASSERT_TRUE(WaitFor([&] { return !opened_.back(); }));
    }
}

// The alarm switches stand in a table that begins under the heading: no
// empty band of lines above them.
TEST_F(WindowLook, NothingIsDrawnAboveTheAlarmSwitches) {
    ds::DeviceSettingsDialog* d = OpenConnected(0);
    ASSERT_TRUE(test_support::WaitWindowExposed(d));
    d->OpenGroup(ds::MenuGroup::kParameters);
    d->ShowSlot(PageSlot::kAlarmSwitches);
    ds::SettingsPage* page = d->page(PageSlot::kAlarmSwitches);
    const auto* motion = page->findChild<QWidget*>("motionSwitch");
    ASSERT_TRUE(motion && motion->isVisible());
    page->heading()->hide();
    const QImage picture = page->grab().toImage();
    page->heading()->show();
    const QRgb plain = picture.pixel(picture.width() - 1, 0);
    // Above the first row's own band (the row's controls stand inside it).
    const int first_row_top = motion->y() - 10;
    for (int y = 0; y < first_row_top; ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(picture.pixel(x, y), plain) << "at " << x << "," << y;
}

// The basic page's two OK buttons and its refresh stand in one column.
TEST_F(WindowLook, TheBasicPagesButtonsStandInOneColumn) {
    corvane::account::g_remoteInfos.at(0)->ChannelCount = 4;  // the refresh shows
    ds::DeviceSettingsDialog* d = OpenConnected(0);
    ASSERT_TRUE(test_support::WaitWindowExposed(d));
    d->ShowSlot(PageSlot::kBasicSettings);
    ds::SettingsPage* page = d->page(PageSlot::kBasicSettings);
    const auto* rename = page->findChild<QWidget*>("renameButton");
    const auto* password = page->findChild<QWidget*>("passwordButton");
    const auto* refresh = page->findChild<QWidget*>("basicRefresh");
    ASSERT_TRUE(rename && password && refresh);
    ASSERT_TRUE(refresh->isVisible());
    EXPECT_EQ(rename->x(), password->x());
    EXPECT_EQ(rename->width(), password->width());
    EXPECT_EQ(refresh->x(), rename->x());
}

}  // namespace
}  // namespace devsettings_test
