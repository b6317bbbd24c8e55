// These pages inside the settings container: opening the parameter group
// reads the alarm switches and the recording plans, and the cloud pages
// exist only while the client is on line with the cloud account.
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>

#include "corvane/controls/png_button.h"

#include "corvane/devsettings/alarm_switches_page.h"
#include "corvane/devsettings/cloud_storage_page.h"
#include "corvane/devsettings/device_settings_dialog.h"
#include "corvane/devsettings/image_settings_page.h"
#include "corvane/devsettings/open_device_settings.h"
#include "corvane/devsettings/push_subscription_page.h"
#include "corvane/devsettings/record_plan_page.h"
#include "tests/corvane_devsettings_pages/page_fixture.h"

namespace pages_test {
namespace {

// Opens the whole settings dialog over the fixture's fake facade, so pages are reached by slot
// instead of being built by the test. Open() builds the dialog for device 0 and waits until it
// reports being connected; the tests then ask it for pages and switch between them. The options
// hand the dialog a callback that captures the fixture, so TearDown ends the dialog and waits for
// its destruction before the base class takes the context and the device table down.
class ContainerPages : public PageTest {
protected:
    ds::DeviceSettingsDialog* Open() {
        ds::DeviceSettingsOptions options;
        options.facade = [this] { return facade_.get(); };
        options.connect.tries = 1;
        ds::DeviceSettingsDialog* d = ds::OpenDeviceSettings(nullptr, 0, options);
        dialog_ = d;
        // Neither test sets a handler for connecting: the fake's default answer, int32 0, has to
        // be enough for it.
        EXPECT_TRUE(d && WaitFor([&] { return d->connected(); }));
        return d;
    }
    void TearDown() override {
        if (dialog_) dialog_->done(0);
        EXPECT_TRUE(WaitFor([&] { return dialog_.isNull(); }));
        PageTest::TearDown();
    }
    // Turns null by itself when the dialog is destroyed, so TearDown can wait for that without
    // touching a dead object.
    QPointer<ds::DeviceSettingsDialog> dialog_;
};

TEST_F(ContainerPages, TheParameterGroupReadsItsPages) {
    // Set before Open(), so a read cannot reach the fake before its answer is in place.
    fake_->on(ombrel::kGetCloudAlarmInfo, [this](am::Args) {
        test_support::write_text(data() / "CloudAlarm.xin",
                                 "[CloudAlarm]\r\nIsOpenMotionDetection=1\r\n");
        return am::Variant(std::string(".\\CloudAlarm.xin"));
    });
    ds::DeviceSettingsDialog* d = Open();
    ASSERT_TRUE(d);
    auto* alarm = qobject_cast<ds::AlarmSwitchesPage*>(d->page(ds::PageSlot::kAlarmSwitches));
    auto* plans = qobject_cast<ds::RecordPlanPage*>(d->page(ds::PageSlot::kRecordPlans));
    ASSERT_TRUE(alarm && plans);
    EXPECT_TRUE(qobject_cast<ds::ImageSettingsPage*>(d->page(ds::PageSlot::kImage)));
    EXPECT_TRUE(qobject_cast<ds::CloudStoragePage*>(d->page(ds::PageSlot::kCloudStorage)));
    EXPECT_TRUE(qobject_cast<ds::PushSubscriptionPage*>(d->page(ds::PageSlot::kPushMessages)));
    d->OpenGroup(ds::MenuGroup::kParameters);
    EXPECT_EQ(d->shown_page(), alarm);
    // Apply becoming enabled is the sign that the switches have been read; checking box 0 earlier
    // would race with the read.
    ASSERT_TRUE(WaitFor([&] { return alarm->apply_button()->isEnabled(); }));
    EXPECT_TRUE(alarm->switch_box(0)->isChecked());
    ASSERT_TRUE(WaitFor([&] { return !plans->reading(); }));
    // Opening the group reads the plans once, although the alarm page is the one shown.
    EXPECT_EQ(fake_->calls_of(ombrel::kGetSDRecordInf).size(), 1u);
    // The fixture's device has ChannelCount 4.
    EXPECT_EQ(plans->channel_list()->count(), 4);
    d->ShowSlot(ds::PageSlot::kRecordPlans);
    EXPECT_EQ(d->shown_page(), plans);
}

TEST_F(ContainerPages, OffLineThereAreNoCloudPages) {
    // Set before Open(), as the dialog is expected to come up without these pages. SetUp puts the
    // flag back to 1 for the next test even if an assertion ends this one early.
    corvane::app::g_cloudOnline = 0;
    ds::DeviceSettingsDialog* d = Open();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->page(ds::PageSlot::kCloudStorage), nullptr);
    EXPECT_EQ(d->page(ds::PageSlot::kPushMessages), nullptr);
    corvane::app::g_cloudOnline = 1;
}

}  // namespace
}  // namespace pages_test
