// The channel picker's table: enabled buttons, pages and the paging buttons'
// states for counts of 0, 8, 9, 20 and 40, in both forms.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "corvane/channels/channel_picker.h"
#include "corvane/controls/png_button.h"
#include "platform/base/ini.h"
#include "platform/ui/notify.h"
#include "tests/corvane_live/live_fixture.h"
#include "tests/support/qt_waits.h"
#include "tests/support/window_look.h"

namespace {

using corvane::channels::ChannelPicker;
using corvane::channels::kPickerChannels;

class Picker : public live_test::LiveFixture {
protected:
    // The channels (1-based) enabled and shown.
    static std::vector<int> enabled(const ChannelPicker& p) {
        std::vector<int> on;
        for (int i = 0; i < kPickerChannels; ++i)
            if (p.channel_button(i)->isEnabled()) on.push_back(i + 1);
        return on;
    }
    static std::vector<int> shown(const ChannelPicker& p) {
        std::vector<int> on;
        for (int i = 0; i < kPickerChannels; ++i)
            if (!p.channel_button(i)->isHidden()) on.push_back(i + 1);
        return on;
    }
    static std::vector<int> range(int first, int last) {
        std::vector<int> v;
        for (int i = first; i <= last; ++i)
            v.push_back(i);
        return v;
    }
    // The state after a step: page, "-" and "+" enabled, the notice shown.
    struct Step {
        char press;  // '+', '-' or 0 for SetChannelCount only
        int page;
        bool minus;
        bool plus;
        const char* notice;  // language text, or "" for none
    };
    void run(int count, const std::vector<Step>& steps, const std::vector<int>& enabled_at_end) {
        platform::ui::RecordingNotifier notices;
        platform::ui::ScopedNotifier scoped(notices);
        ChannelPicker picker(nullptr, QSize(1920, 1080));
        picker.SetChannelCount(count);
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = steps[i];
            const size_t before = notices.count();
            if (s.press == '+') picker.PressPlus();
            if (s.press == '-') picker.PressMinus();
            EXPECT_EQ(picker.page(), s.page);
            EXPECT_EQ(shown(picker), range(8 * (s.page - 1) + 1, 8 * s.page));
            EXPECT_EQ(picker.minus_button()->isEnabled(), s.minus);
            EXPECT_EQ(picker.plus_button()->isEnabled(), s.plus);
            if (*s.notice) {
                ASSERT_EQ(notices.count(), before + 1);
                EXPECT_EQ(notices.last().text, s.notice);
                EXPECT_EQ(notices.last().icon, platform::ui::NoticeIcon::kInformation);
            } else {
                EXPECT_EQ(notices.count(), before);
            }
        }
        EXPECT_EQ(enabled(picker), enabled_at_end);
        EXPECT_EQ(platform::ini::IniFile(dir_ / "data" / "ChannelNum.xin")
                      .get_int("ChannelNum", "CNUM", -1),
                  count);
    }
};

const char* const kLast = "This is already the last page.";
const char* const kFirst = "This is already the first page.";

// A link looping on itself in the channel file's place is a file that cannot
// be read, not an exception out of the GUI thread.
TEST_F(Picker, ALoopingLinkInTheChannelFilesPlaceIsNoCrash) {
    std::filesystem::create_symlink("ChannelNum.xin", dir_ / "data" / "ChannelNum.xin");
    platform::ui::RecordingNotifier notices;
    platform::ui::ScopedNotifier scoped(notices);
    ChannelPicker picker(nullptr, QSize(1920, 1080));
    EXPECT_NO_THROW(picker.SetChannelCount(8));
    EXPECT_EQ(picker.page(), 1);
}

TEST_F(Picker, EightChannelsFitOnePage) {
    run(8, {{0, 1, false, false, ""}, {'-', 1, false, true, kFirst}, {'+', 1, true, false, kLast}},
        range(1, 8));
}

TEST_F(Picker, NineChannelsPageToAPageWithOneButton) {
    run(9, {{0, 1, false, true, ""}, {'+', 2, true, true, ""}, {'+', 2, true, false, kLast}},
        range(1, 9));
}

TEST_F(Picker, TwentyChannelsHaveThreePages) {
    run(20,
        {{0, 1, false, true, ""},
         {'+', 2, true, true, ""},
         {'+', 3, true, true, ""},
         {'+', 3, true, false, kLast},
         {'-', 2, true, true, ""},
         {'-', 1, true, true, ""},
         {'-', 1, false, true, kFirst}},
        range(1, 20));
}

TEST_F(Picker, FortyChannelsOfferTheFirstThirtyTwoOnFourPages) {
    run(40,
        {{0, 1, false, true, ""},
         {'+', 2, true, true, ""},
         {'+', 3, true, true, ""},
         {'+', 4, true, true, ""},
         {'+', 4, true, false, kLast}},
        range(1, 32));
}

// A recorder of 40 channels: its channels on the fourth page are picked as
// any other, and the picker has no button past the 32nd.
TEST_F(Picker, AFortyChannelRecordersThirtySecondChannelIsPicked) {
    ChannelPicker picker(nullptr, QSize(1920, 1080));
    picker.SetChannelCount(40);
    for (int i = 0; i < 3; ++i)
        picker.PressPlus();
    ASSERT_EQ(picker.page(), 4);
    QSignalSpy chosen(&picker, &ChannelPicker::ChannelChosen);
    picker.channel_button(31)->click();  // a disabled button ignores it
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 31);
    EXPECT_EQ(picker.current_channel(), 31);
}

TEST_F(Picker, NoChannelsLeaveEveryButtonDisabledAndPlusDoesNothing) {
    run(0, {{0, 1, false, false, ""}, {'+', 1, false, false, ""}}, {});
}

TEST_F(Picker, TheEnablingRuleAndPageCount) {
    using corvane::channels::EnabledChannels;
    using corvane::channels::PageCountFor;
    const struct {
        int count;
        int enabled;
        int pages;
    } rows[] = {{0, 0, 1},   {1, 1, 1},   {8, 8, 1},   {9, 9, 2},   {24, 24, 3}, {25, 25, 4},
                {32, 32, 4}, {33, 32, 4}, {39, 32, 4}, {40, 32, 4}, {64, 32, 4}, {1000, 32, 4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        const auto on = EnabledChannels(r.count);
        int n = 0;
        for (int i = 0; i < kPickerChannels; ++i) {
            if (on[static_cast<size_t>(i)]) {
                EXPECT_EQ(i, n) << "enabled buttons are the first ones";
                ++n;
            }
        }
        EXPECT_EQ(n, r.enabled);
        EXPECT_EQ(PageCountFor(r.count), r.pages);
    }
}

// The picker marks the channel shown: the one chosen last, the first until
// one is chosen; a new device's count keeps it, and a page without it marks
// none. A screen reader hears the marked button as checked.
TEST_F(Picker, TheChannelShownIsMarked) {
    ChannelPicker picker(nullptr, QSize(1920, 1080));
    const auto marked = [&] {
        std::vector<int> on;
        for (int i = 0; i < kPickerChannels; ++i) {
            corvane::controls::PngButton* button = picker.channel_button(i);
            // A button of a group for a screen reader, checked or not.
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
            if (!face) {
                ADD_FAILURE() << "no accessible interface for " << i + 1;
                continue;
            }
            EXPECT_EQ(face->role(), QAccessible::Button) << i + 1;
            EXPECT_TRUE(face->state().checkable) << i + 1;
            if (face->state().checked) on.push_back(i + 1);
            EXPECT_EQ(face->state().checked, button->Current()) << i + 1;
        }
        return on;
    };
    const struct {
        const char* step;
        std::function<void()> act;
        std::vector<int> marked;
        int shown_frame_of_3;  // the frame channel 3's button draws (3: disabled)
    } steps[] = {
        {"at the start", [] {}, {1}, 3},
        {"a count", [&] { picker.SetChannelCount(20); }, {1}, 0},
        {"channel 3 chosen", [&] { picker.channel_button(2)->click(); }, {3}, 2},
        {"chosen again", [&] { picker.channel_button(2)->click(); }, {3}, 2},
        {"another device", [&] { picker.SetChannelCount(12); }, {3}, 2},
        {"next page", [&] { picker.PressPlus(); }, {3}, 2},
        {"channel 10 chosen", [&] { picker.channel_button(9)->click(); }, {10}, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(marked(), s.marked);
        EXPECT_EQ(picker.current_channel(), s.marked.front() - 1);
        EXPECT_EQ(picker.channel_button(2)->FrameIndex(), s.shown_frame_of_3);
    }
}

// Enabled channel buttons look enabled: their numbers read on their chips
// as any text does, in both forms.
TEST_F(Picker, EnabledChannelButtonsReadAsEnabled) {
    for (const QSize screen : {QSize(1920, 1080), QSize(1280, 1024)}) {
        SCOPED_TRACE(screen.width());
        ChannelPicker picker(nullptr, screen);
        picker.SetChannelCount(8);
        picker.resize(picker.form() == corvane::channels::PickerForm::kWide ? 190 : 78, 184);
        picker.show();
        ASSERT_TRUE(test_support::WaitWindowExposed(&picker));
        for (int i : {0, 4, 7}) {
            corvane::controls::PngButton* button = picker.channel_button(i);
            ASSERT_TRUE(button->isEnabled());
            const QImage picture = button->grab().toImage();
            EXPECT_GE(test_support::InkContrastIn(picture, button->CaptionArea()), 4.5) << i + 1;
            EXPECT_GE(button->width(), 24) << "large enough to hit";
        }
        // For a person to look at (CORVANE_SHOT_DIR): channel 3 shown.
        picker.channel_button(2)->click();
        test_support::SaveShot(&picker, "channel-picker-" + std::to_string(screen.width()));
    }
}

TEST_F(Picker, FormsFollowTheScreenShape) {
    ChannelPicker wide(nullptr, QSize(1920, 1080));
    ChannelPicker narrow(nullptr, QSize(1280, 1024));
    EXPECT_EQ(wide.form(), corvane::channels::PickerForm::kWide);
    EXPECT_EQ(narrow.form(), corvane::channels::PickerForm::kNarrow);
    // The pictures size the buttons; the places are the form's: two rows of
    // four, or two columns of four buttons as large.
    EXPECT_EQ(wide.channel_button(4)->pos(), QPoint(3, 66));
    EXPECT_EQ(wide.channel_button(12)->pos(), QPoint(3, 66));
    EXPECT_EQ(narrow.channel_button(4)->pos(), QPoint(42, 30));
    EXPECT_EQ(narrow.channel_button(4)->size(), wide.channel_button(4)->size());
    EXPECT_EQ(wide.plus_button()->pos(), QPoint(157, 66));
    EXPECT_EQ(narrow.minus_button()->pos(), QPoint(6, 152));
    wide.SetChannelCount(12);
    narrow.SetChannelCount(12);
    EXPECT_EQ(wide.count_line()->text(), "12 channels");
    EXPECT_EQ(narrow.count_line()->text(), "12 ch");
    EXPECT_EQ(wide.channel_button(2)->accessibleName(), "3 ch");

    QSignalSpy chosen(&wide, &ChannelPicker::ChannelChosen);
    wide.channel_button(2)->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 2);
}

}  // namespace
