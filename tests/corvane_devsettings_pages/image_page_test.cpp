// The image settings page: what letting go of a slider and the defaults
// send through the facade.
#include "corvane/controls/accessible_names.h"
#include "corvane/controls/bitmap_slider.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/image_settings_page.h"
#include "tests/corvane_devsettings_pages/page_fixture.h"

namespace pages_test {
namespace {

// Calls the image page's release and defaults handlers directly and checks which facade members
// are called, in what order and with which values. The handlers for kIsPlay and kSetSpeed wait at
// a gate, so a test can hold the page's worker in the middle of a run and press again meanwhile.
// Release() waits for ColourDone and returns whether the value was sent. The gate starts open; a
// test that closes it must open it again, or the worker stays blocked inside the fake.
class ImagePage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        fake_->on(ombrel::kIsPlay, [this](am::Args) {
            std::unique_lock lock(mutex_);
            // The wait gives up mutex_ while it blocks, so SetGate() can get in. With the gate
            // open the condition holds at once and the call passes straight through.
            gate_cv_.wait(lock, [this] { return open_; });
            return am::Variant(playing_);
        });
        fake_->on(ombrel::kSetSpeed, [this](am::Args) {
            std::unique_lock lock(mutex_);
            gate_cv_.wait(lock, [this] { return open_; });
            return am::Variant(true);
        });
        page_ = new ds::ImageSettingsPage(*context_, host_.get());
    }
    // The flag changes under the lock, so a handler between testing it and going to sleep cannot
    // miss the change.
    void SetGate(bool open) {
        {
            std::lock_guard lock(mutex_);
            open_ = open;
        }
        gate_cv_.notify_all();
    }
    bool Release(ds::Colour colour, int position) {
        bool sent = false, done = false;
        // Connected before the release, so the signal cannot be missed, and disconnected
        // afterwards because the lambda refers to locals.
        auto c = QObject::connect(page_, &ds::ImageSettingsPage::ColourDone, [&](int, bool s) {
            sent = s;
            done = true;
        });
        page_->OnColourReleased(colour, position);
        EXPECT_TRUE(WaitFor([&] { return done; }));
        QObject::disconnect(c);
        return sent;
    }
    // The fake records a call before running its handler, so a call held at the gate is already in
    // this list.
    std::vector<am::DispId> Ids() {
        std::vector<am::DispId> ids;
        for (const Call& c : fake_->calls())
            ids.push_back(c.id);
        return ids;
    }

    std::mutex mutex_;
    std::condition_variable gate_cv_;
    bool open_ = true;
    bool playing_ = true;
    ds::ImageSettingsPage* page_ = nullptr;
};

// A colour with the two members its release must call: the setter that takes the value, then the
// one called right after it.
struct ColourCase {
    ds::Colour colour;
    am::DispId setter;
    am::DispId apply;
};

TEST_F(ImagePage, ASliderEndSendsItsValueWhileVideoPlays) {
    const ColourCase cases[] = {
        {ds::Colour::kBrightness, ombrel::kSetBright, ombrel::kBrightAdd},
        {ds::Colour::kContrast, ombrel::kSetContrast, ombrel::kContrastAdd},
        {ds::Colour::kSaturation, ombrel::kSetSaturation, ombrel::kSaturationAdd},
        {ds::Colour::kHue, ombrel::kSetHue, ombrel::kHueAdd},
    };
    for (const ColourCase& c : cases) {
        // Ids() is compared as a whole list, so the calls of the previous colour must be gone.
        fake_->clear();
        ASSERT_TRUE(Release(c.colour, 70));
        EXPECT_EQ(Ids(), (std::vector<am::DispId>{ombrel::kIsPlay, c.setter, c.apply}));
        EXPECT_EQ(fake_->calls_of(c.setter).at(0).args.at(0).as<int32_t>(), 70);
    }
}

TEST_F(ImagePage, HueStopsShortOfTheMainsFrequencyValues) {
    EXPECT_EQ(page_->slider(ds::Colour::kHue)->Maximum(), 99);
    EXPECT_EQ(page_->slider(ds::Colour::kBrightness)->Maximum(), 100);
    for (ds::Colour c : {ds::Colour::kBrightness, ds::Colour::kHue})
        EXPECT_EQ(page_->slider(c)->GetPos(), 50);
    // isVisibleTo() tells whether the slider would show if the page did. The host is not shown
    // here, so isVisible() would be false for any control.
    EXPECT_FALSE(page_->speed_slider()->isVisibleTo(page_));
    EXPECT_EQ(page_->speed_slider()->GetPos(), 32);
}

TEST_F(ImagePage, TheHiddenSpeedSliderStoresItsSpeed) {
    page_->OnSpeedReleased(40);
    ASSERT_TRUE(WaitFor([&] { return fake_->calls_of(ombrel::kSetSpeed).size() == 1; }));
    EXPECT_EQ(fake_->calls_of(ombrel::kSetSpeed)[0].args.at(0).as<int32_t>(), 40);
    // Unlike a colour, the speed is sent without first asking whether video plays.
    EXPECT_TRUE(fake_->calls_of(ombrel::kIsPlay).empty());
}

TEST_F(ImagePage, NothingPlayingPutsTheSliderBack) {
    playing_ = false;
    page_->slider(ds::Colour::kContrast)->SetPos(80);
    EXPECT_FALSE(Release(ds::Colour::kContrast, 80));
    // Back from 80 to 50, where it stood before the move; the call list below shows that the
    // setter was not reached.
    EXPECT_EQ(page_->slider(ds::Colour::kContrast)->GetPos(), 50);
    EXPECT_EQ(Ids(), std::vector<am::DispId>{ombrel::kIsPlay});
}

TEST_F(ImagePage, AReleaseWhileItsWorkerRunsChangesNothing) {
    SetGate(false);
    page_->OnColourReleased(ds::Colour::kBrightness, 60);
    // The first worker is now held inside kIsPlay, so the release at 90 meets a busy colour. It is
    // dropped, not queued: 60 is the one value sent.
    ASSERT_TRUE(WaitFor([&] { return fake_->calls_of(ombrel::kIsPlay).size() == 1; }));
    page_->OnColourReleased(ds::Colour::kBrightness, 90);
    SetGate(true);
    ASSERT_TRUE(WaitFor([&] { return !page_->colour_busy(ds::Colour::kBrightness); }));
    // Gives a wrongly queued second run time to show up before the setters are counted.
    QTest::qWait(20);
    const auto setters = fake_->calls_of(ombrel::kSetBright);
    ASSERT_EQ(setters.size(), 1u);
    EXPECT_EQ(setters[0].args.at(0).as<int32_t>(), 60);
}

TEST_F(ImagePage, RapidDefaultsRunOneAtATimeAndTheLastPressWins) {
    SetGate(false);
    page_->slider(ds::Colour::kSaturation)->SetPos(10);
    for (int i = 0; i < 50; ++i)
        page_->Defaults();
    // The sliders go to their defaults at once, while the worker is still held at the gate.
    EXPECT_EQ(page_->slider(ds::Colour::kSaturation)->GetPos(), 50);
    EXPECT_EQ(page_->speed_slider()->GetPos(), 32);
    ASSERT_TRUE(WaitFor([&] { return fake_->calls_of(ombrel::kSetSpeed).size() == 1; }));
    EXPECT_LE(context_->running(), 1);
    bool done = false;
    // DefaultsDone is expected after the repeat run too, as the counts of two are checked right
    // after it.
    auto c = QObject::connect(page_, &ds::ImageSettingsPage::DefaultsDone, [&] { done = true; });
    SetGate(true);
    ASSERT_TRUE(WaitFor([&] { return done; }));
    QObject::disconnect(c);
    // The first run and one more for the presses while it ran.
    const auto speeds = fake_->calls_of(ombrel::kSetSpeed);
    // Fifty presses give two runs: the first is held at the gate, and the 49 that come meanwhile
    // fold into one more.
    ASSERT_EQ(speeds.size(), 2u);
    // The defaults send speed 5, although the speed slider is put at 32.
    EXPECT_EQ(speeds[1].args.at(0).as<int32_t>(), 5);
    EXPECT_EQ(fake_->calls_of(ombrel::kHueAdd).size(), 2u);
    EXPECT_EQ(fake_->calls_of(ombrel::kSetHue).at(0).args.at(0).as<int32_t>(), 50);
}

TEST_F(ImagePage, TheDemoAccountChangesNothing) {
    corvane::app::g_demoAccount = 1;
    // A second page is needed because page_ was built in SetUp with the flag at 0.
    auto* demo = new ds::ImageSettingsPage(*context_, host_.get());
    for (ds::Colour c : {ds::Colour::kBrightness, ds::Colour::kContrast, ds::Colour::kSaturation,
                         ds::Colour::kHue})
        EXPECT_FALSE(demo->slider(c)->isEnabled());
    EXPECT_FALSE(demo->defaults_button()->isEnabled());
    // Called directly, past the disabled controls: the handlers themselves must refuse as well.
    demo->OnColourReleased(ds::Colour::kBrightness, 70);
    demo->Defaults();
    QTest::qWait(20);
    EXPECT_TRUE(fake_->calls().empty());
}

TEST_F(ImagePage, EveryShownControlHasAName) {
    host_->show();
    EXPECT_TRUE(corvane::controls::ControlsWithoutNames(page_).isEmpty())
        << corvane::controls::ControlsWithoutNames(page_).join(',').toStdString();
}

}  // namespace
}  // namespace pages_test
