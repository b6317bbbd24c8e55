// The alarm switches page: the exchange file the facade's getter writes, and
// the 8 bytes Apply hands to SetCloudAlarmInfo.
#include <QCheckBox>
#include <QComboBox>

#include "corvane/controls/accessible_names.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/alarm_switches_page.h"
#include "tests/corvane_devsettings_pages/page_fixture.h"

namespace pages_test {
namespace {

// A test drives the page through two helpers: Fetch puts text in file_ and has the page load it
// through the getter, and ApplyAndTake presses on to the setter and returns the bytes it received.
// The handlers and the test body share file_ and result_, so both sides lock mutex_ around them.
class AlarmPage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        fake_->on(ombrel::kGetCloudAlarmInfo, [this](am::Args) {
            std::lock_guard lock(mutex_);
            // With file_ empty, nothing is written and the path comes back empty, which the page
            // treats as no answer and tries again.
            if (file_.empty()) return am::Variant(std::string());
            test_support::write_text(data() / "CloudAlarm.xin", file_);
            return am::Variant(std::string(".\\CloudAlarm.xin"));
        });
        fake_->on(ombrel::kSetCloudAlarmInfo, [this](am::Args) {
            std::lock_guard lock(mutex_);
            return am::Variant(result_);
        });
        page_ = new ds::AlarmSwitchesPage(*context_, host_.get());
    }
    void Fetch(std::string file) {
        {
            // The lock ends with this block, before the page asks, because the getter's handler
            // takes the same mutex.
            std::lock_guard lock(mutex_);
            file_ = std::move(file);
        }
        fake_->clear();
        page_->OnGroupOpened();
        ASSERT_TRUE(
            WaitFor([&] { return !context_->FetchRunning(ds::ExchangeFile::kCloudAlarm); }));
    }
    am::Bytes ApplyAndTake() {
        fake_->clear();
        // Counted before Apply, so a notice raised inside the call itself still ends the wait.
        const size_t before = notices_.count();
        page_->Apply();
        EXPECT_TRUE(WaitFor([&] { return notices_.count() > before; }));
        const auto calls = fake_->calls_of(ombrel::kSetCloudAlarmInfo);
        // No call, or more than one, gives empty bytes, so a comparison with the expected eight
        // fails.
        return calls.size() == 1 ? calls[0].args.at(0).bytes() : am::Bytes{};
    }

    std::mutex mutex_;
    std::string file_;
    // What the setter answers: 0 brings the success notice, 1 the failure notice.
    int32_t result_ = 0;
    ds::AlarmSwitchesPage* page_ = nullptr;
};

TEST_F(AlarmPage, TheLevelsReadComeBackWhenOnlyTheMotionSwitchChanged) {
    EXPECT_FALSE(page_->apply_button()->isEnabled());  // nothing read yet
    Fetch(
        "[CloudAlarm]\r\nIsOpenMotionDetection=0\r\nMontionDetectionLevel=1\r\n"
        "IsOpenSoundDetection=1\r\nSoundDetectionLevel=2\r\nIsOpenI2ODetection=1\r\n"
        "I2ODetectionLevel=2\r\nIsOpenOther=0\r\nOtherDetectionLevel=1\r\n");
    ASSERT_TRUE(page_->apply_button()->isEnabled());
    EXPECT_FALSE(page_->switch_box(0)->isChecked());
    EXPECT_EQ(page_->level_list(0)->currentIndex(), 1);
    EXPECT_EQ(page_->level_list(1)->currentText().toStdString(), Text("SENDALARM.Delicacly"));
    // The third switch is hidden, yet its pair 1, 2 from the file must still go back.
    EXPECT_FALSE(page_->switch_box(2)->isVisibleTo(page_));
    page_->switch_box(0)->setChecked(true);
    // The bytes are switch and level pairs in list order. The file reads 0,1 1,2 1,2 0,1, and
    // ticking the first switch alters the first byte alone.
    EXPECT_EQ(ApplyAndTake(), (am::Bytes{1, 1, 1, 2, 1, 2, 0, 1}));
    EXPECT_EQ(notices_.last().text, Text("InitSet.BTTsetsuc"));
}

TEST_F(AlarmPage, LevelsBeyondTheListShowItsMostSensitiveAndGoBackAsRead) {
    // devsim's motion detection: on, at level 3.
    Fetch(
        "[CloudAlarm]\r\nIsOpenMotionDetection=1\r\nMontionDetectionLevel=3\r\n"
        "IsOpenSoundDetection=0\r\nSoundDetectionLevel=0\r\n"
        "I2ODetectionLevel=7\r\nOtherDetectionLevel=100\r\n");
    EXPECT_TRUE(page_->switch_box(0)->isChecked());
    // A switch that is on never shows a blank sensitivity.
    EXPECT_EQ(page_->level_list(0)->currentText().toStdString(), Text("SENDALARM.Delicacly"));
    // Level 7 lies past the last entry, so the list shows index 2, while the byte sent below is
    // still 7.
    EXPECT_EQ(page_->level_list(2)->currentIndex(), 2);
    // What reads as a missing key selects nothing.
    EXPECT_EQ(page_->level_list(3)->currentIndex(), -1);
    // Untouched, the device's own levels go back.
    EXPECT_EQ(ApplyAndTake(), (am::Bytes{1, 3, 0, 0, 0, 7, 0, 100}));
    // A level the person chooses goes as chosen.
    page_->level_list(0)->setCurrentIndex(0);
    // Choosing index 0 replaces the 3 that was read.
    EXPECT_EQ(ApplyAndTake().at(1), 0);
    // A later file without the level leaves the list as it was.
    Fetch("[CloudAlarm]\r\nIsOpenMotionDetection=1\r\n");
    EXPECT_EQ(page_->level_list(0)->currentIndex(), 0);
}

TEST_F(AlarmPage, AFailedApplySaysSo) {
    Fetch("[CloudAlarm]\r\nIsOpenMotionDetection=1\r\n");
    {
        std::lock_guard lock(mutex_);
        result_ = 1;
    }
    // The refusal is known only after the call, so the full eight bytes still go out.
    EXPECT_EQ(ApplyAndTake().size(), 8u);
    EXPECT_EQ(notices_.last().text, Text("InitSet.BTTsetfail"));
}

TEST_F(AlarmPage, NoAnswerKeepsApplyDisabled) {
    // A short pause lets all the retries run out while Fetch is waiting.
    context_->set_retry_ms(1);
    Fetch("");
    EXPECT_EQ(fake_->calls_of(ombrel::kGetCloudAlarmInfo).size(), 6u);  // first try and 5 retries
    EXPECT_FALSE(page_->apply_button()->isEnabled());
}

TEST_F(AlarmPage, TheDemoAccountCannotApply) {
    corvane::app::g_demoAccount = 1;
    Fetch("[CloudAlarm]\r\nIsOpenMotionDetection=1\r\n");
    EXPECT_FALSE(page_->apply_button()->isEnabled());
    // Called directly, since the disabled button alone would not prove that Apply itself refuses.
    page_->Apply();
    QTest::qWait(20);
    EXPECT_TRUE(fake_->calls_of(ombrel::kSetCloudAlarmInfo).empty());
}

TEST_F(AlarmPage, EveryShownControlHasAName) {
    Fetch("[CloudAlarm]\r\nIsOpenMotionDetection=1\r\n");
    host_->show();
    EXPECT_TRUE(corvane::controls::ControlsWithoutNames(page_).isEmpty())
        << corvane::controls::ControlsWithoutNames(page_).join(',').toStdString();
}

}  // namespace
}  // namespace pages_test
