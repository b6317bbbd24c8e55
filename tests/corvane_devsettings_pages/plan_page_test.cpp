// The recording plan page over a facade that answers with plan lists
// written from the documented layout.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimeEdit>

#include "corvane/controls/accessible_names.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/record_plan_page.h"
#include "tests/corvane_devsettings_pages/hex_bytes.h"
#include "tests/corvane_devsettings_pages/page_fixture.h"
#include "tests/support/qt_waits.h"

namespace pages_test {
namespace {

// {ch 0, state 3, 8:5:3-9:7:2, days [0,2]} and {ch 0, state 3, 22:0:0-23:59:59, days [6,6]}.
const char* kTwoPlans =
    "02000000"
    "00000000 03000000 08050300 09070200 02000000 00000000 02000000 00000000 00000000 00000000"
    "00000000 00000000"
    "00000000 03000000 16000000 173B3B00 02000000 06000000 06000000 00000000 00000000 00000000"
    "00000000 00000000";

// Runs the recording plan page against a fake that answers reads with list_ and accepts what is
// set with 0. A test supplies a list with SetList(), Read() opens the page's group and waits for
// the rows, and ApplyAndTake() returns the record the page sends. List and record share one
// layout: a 4-byte count, then 48-byte entries of channel, state, begin, end, number of days and
// seven day fields, 4 bytes each. Entries therefore start at bytes 4, 52 and 100, and the tests
// index the bytes by these offsets.
class PlanPage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        fake_->on(ombrel::kGetSDRecordInf, [this](am::Args args) {
            std::lock_guard lock(list_mutex_);
            // Kept so that a test can tell which channel the page asked for.
            channels_read_.push_back(args[0].as<int32_t>());
            return list_;
        });
        fake_->on(ombrel::kSetSDRecordInf, [](am::Args) { return am::Variant(int32_t{0}); });
        page_ = new ds::RecordPlanPage(*context_, host_.get());
    }
    // Replaces the answer for later reads; the rows do not change until the page reads again.
    void SetList(am::Variant list) {
        std::lock_guard lock(list_mutex_);
        list_ = std::move(list);
    }
    void Read() {
        bool read = false;
        auto c = QObject::connect(page_, &ds::RecordPlanPage::PlansRead, [&] { read = true; });
        page_->OnGroupOpened();
        ASSERT_TRUE(WaitFor([&] { return read; }));
        QObject::disconnect(c);
    }
    // Clears the record first, so earlier calls do not count. Unless exactly one set call was made
    // it returns no bytes, so callers check for 244 before they index. -1 means not answered yet,
    // as the fake's answer is 0.
    am::Bytes ApplyAndTake() {
        fake_->clear();
        int32_t result = -1;
        auto c =
            QObject::connect(page_, &ds::RecordPlanPage::Applied, [&](int32_t r) { result = r; });
        page_->Apply();
        EXPECT_TRUE(WaitFor([&] { return result != -1; }));
        QObject::disconnect(c);
        const auto calls = fake_->calls_of(ombrel::kSetSDRecordInf);
        if (calls.size() != 1) return {};
        return calls[0].args.at(0).bytes();
    }
    std::string RowTime(int i) { return page_->row(i).time_text->text().toStdString(); }

    // Guards list_ and channels_read_, which the handler uses while the test may be changing or
    // reading them.
    std::mutex list_mutex_;
    // The answer until SetList() is called: a plain number, which the page does not take as a
    // list.
    am::Variant list_{int32_t{1}};
    std::vector<int32_t> channels_read_;
    ds::RecordPlanPage* page_ = nullptr;
};

TEST_F(PlanPage, ShowsTheDevicesPlansAndSendsThemBack) {
    SetList(Hex(kTwoPlans));
    Read();
    EXPECT_EQ(RowTime(0), "08:05:03 - 09:07:02");
    // A blank goes before every day name, the first included.
    EXPECT_EQ(page_->row(0).day_text->text().toStdString(),
              " " + Text("SetTime.Weekmon") + " " + Text("SetTime.Weekwed"));
    EXPECT_EQ(page_->row(0).group->title().toStdString(), Text("SetTime.PlanOne"));
    EXPECT_EQ(page_->row(1).group->title().toStdString(), Text("SetTime.PlanTwo"));
    EXPECT_TRUE(page_->row(0).on->isChecked());
    EXPECT_TRUE(page_->row(1).on->isChecked());
    EXPECT_FALSE(page_->row(2).has_plan);
    EXPECT_EQ(page_->count_file().Read(), 2);

    const am::Bytes expected = pages_test::TwoPlansSetRecord();
    // Not a plain copy of the list: the second plan came with days [6,6] and goes back as one day,
    // 6, so its day count drops from 2 to 1.
    EXPECT_EQ(ApplyAndTake(), expected);
    EXPECT_EQ(notices_.last().text, Text("InitSet.BTTsetsuc"));

    // Deleting row 1 moves row 2 into the first place; Apply sends it alone.
    const int first_place = page_->row(0).group->y();
    page_->Delete(0);
    EXPECT_EQ(page_->count_file().Read(), 1);
    // Rows keep their index when another is deleted: the remaining plan is still row(1), and its
    // title and place are what move up.
    EXPECT_EQ(page_->row(1).group->title().toStdString(), Text("SetTime.PlanOne"));
    EXPECT_EQ(page_->row(1).group->y(), first_place);
    const am::Bytes one = ApplyAndTake();
    // The size does not depend on the number of plans: 4 + 5 * 48 = 244, with the unused part
    // zero.
    ASSERT_EQ(one.size(), 244u);
    EXPECT_EQ(one[0], 1);
    // The one entry sent, bytes 4 to 51, must equal the second entry of the earlier record, bytes
    // 52 to 99.
    EXPECT_EQ(am::Bytes(one.begin() + 4, one.begin() + 52),
              am::Bytes(expected.begin() + 52, expected.begin() + 100));
    // Deleting what holds nothing changes nothing.
    page_->Delete(0);
    EXPECT_EQ(page_->count_file().Read(), 1);
}

// A plan's card holds its own controls: the switch says what it switches,
// and it, Edit and the cross stand inside the card's frame, clear of its
// title, its texts and each other, and under the page's heading.
TEST_F(PlanPage, EachCardHoldsItsControlsInside) {
    SetList(Hex(kTwoPlans));
    Read();
    host_->show();
    page_->setGeometry(host_->rect());
    page_->show();
    page_->OnShown();
    // Positions are measured once the window is really on screen, after the layout has been
    // applied.
    ASSERT_TRUE(test_support::WaitWindowExposed(host_.get()));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ds::RecordPlanPage::Row& r = page_->row(i);
        ASSERT_TRUE(r.group->isVisible());
        EXPECT_GE(r.group->y(), page_->heading()->geometry().bottom());
        EXPECT_EQ(r.on->text().toStdString(), Text("SetTime.PlanOn"));
        // Starting with the card's title tells the switches of different cards apart for a screen
        // reader.
        EXPECT_TRUE(r.on->accessibleName().startsWith(r.group->title()))
            << r.on->accessibleName().toStdString();
        EXPECT_TRUE(r.on->accessibleName().contains(r.on->text()));
        EXPECT_TRUE(r.edit->accessibleName().contains(r.group->title()));
        // The frame's inside: below the title, within the border.
        QStyleOptionGroupBox frame;
        // initFrom() copies the widget's general state such as its rectangle and font, but not the
        // title or the parts to draw. Without these the style could not place the label.
        frame.initFrom(r.group);
        frame.text = r.group->title();
        frame.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // The style's contents area is cut to the box less 2 pixels on each side, so a control
        // lying on the border fails even if the style counts the border as contents.
        const QRect inside =
            r.group->style()
                ->subControlRect(QStyle::CC_GroupBox, &frame, QStyle::SC_GroupBoxContents, r.group)
                .intersected(r.group->rect().adjusted(2, 2, -2, -2));
        const QRect title = r.group->style()->subControlRect(QStyle::CC_GroupBox, &frame,
                                                             QStyle::SC_GroupBoxLabel, r.group);
        const std::pair<const char*, QWidget*> controls[] = {
            {"switch", r.on}, {"edit", r.edit}, {"delete", r.remove}};
        for (const auto& [name, w] : controls) {
            EXPECT_TRUE(inside.contains(w->geometry())) << name << " at " << w->x() << "," << w->y()
                                                        << " " << w->width() << "x" << w->height();
            EXPECT_FALSE(w->geometry().intersects(title)) << name;
            for (QWidget* text :
                 {static_cast<QWidget*>(r.time_text), static_cast<QWidget*>(r.day_text)})
                EXPECT_FALSE(w->geometry().intersects(text->geometry())) << name;
            // Its words fit where it stands.
            if (auto* box = qobject_cast<QCheckBox*>(w)) {
                // Asked before the general button case, since a QCheckBox is a QAbstractButton
                // too. Its size hint includes the indicator, which the width of the text alone
                // would leave out.
                EXPECT_LE(box->sizeHint().width(), box->width()) << name;
            } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 4, b->width()) << name;
            }
        }
        EXPECT_FALSE(r.on->geometry().intersects(r.edit->geometry()));
        EXPECT_FALSE(r.edit->geometry().intersects(r.remove->geometry()));
    }
}

TEST_F(PlanPage, APlanThatIsOffStaysOff) {
    am::Bytes list = Hex(kTwoPlans);
    // Byte 8: past the 4-byte count and the 4-byte channel lies the state of the first entry. 3 is
    // on, 4 is off.
    list[4 + 4] = 4;  // plan 1 off
    SetList(list);
    Read();
    EXPECT_FALSE(page_->row(0).on->isChecked());
    EXPECT_TRUE(page_->row(1).on->isChecked());
    const am::Bytes sent = ApplyAndTake();
    ASSERT_EQ(sent.size(), 244u);
    EXPECT_EQ(sent[4 + 4], 4);
    // The second entry's state, at byte 56, is still on: switching one plan off must not touch the
    // other.
    EXPECT_EQ(sent[52 + 4], 3);
}

TEST_F(PlanPage, AListWhoseCountExceedsItsBytesShowsWhatItHolds) {
    am::Bytes list = Hex(kTwoPlans);
    list.resize(4 + 48);  // one entry, the count still says 2 (then 26)
    // The count claims 26 entries where the bytes hold one. Row 0 gets its plan, and row 1 must
    // stay empty instead of being filled from past the end.
    list[0] = 26;
    SetList(list);
    Read();
    EXPECT_TRUE(page_->row(0).has_plan);
    EXPECT_FALSE(page_->row(1).has_plan);
    // The device says it has more than three: the count is held at the
    // rows, and adding is refused.
    EXPECT_EQ(page_->count_file().Read(), 3);
    page_->Add();
    EXPECT_EQ(notices_.last().text, Text("SetTime.MaxNum"));
    EXPECT_FALSE(page_->editor()->isVisibleTo(page_));
}

TEST_F(PlanPage, NoListLeavesTheRows) {
    SetList(Hex(kTwoPlans));
    Read();
    for (am::Variant answer :
         {am::Variant(int32_t{1}), am::Variant(int32_t{105}), am::Variant(int32_t{0x40000001})}) {
        // Numbers instead of bytes. PlansRead still comes, so Read() returns, and the rows from
        // the earlier list must be left as they were.
        SetList(answer);
        Read();
        EXPECT_EQ(RowTime(0), "08:05:03 - 09:07:02");
        EXPECT_TRUE(page_->row(1).has_plan);
    }
}

TEST_F(PlanPage, AddEditSaveAndTheirRefusals) {
    SetList(Hex(kTwoPlans));
    Read();
    page_->OnShown();
    // Add a third plan: Monday and Sunday, 08:00:00 to 09:30:00.
    page_->Add();
    // The editor opens for the third row, as two of the three are taken.
    ASSERT_TRUE(page_->editor()->isVisibleTo(page_));
    page_->Save();  // no day chosen
    EXPECT_EQ(notices_.last().text, Text("SetTime.MinChoose"));
    page_->day_box(0)->setChecked(true);
    page_->day_box(6)->setChecked(true);
    page_->begin_picker()->setTime(QTime(23, 0, 0));
    page_->end_picker()->setTime(QTime(8, 0, 0));
    // 23:00 to 08:00 is refused and not taken as a plan that runs past midnight. The editor stays
    // open, so the entry can be corrected.
    page_->Save();  // begin after end
    EXPECT_EQ(notices_.last().text, Text("SetTime.TimeTiShi"));
    ASSERT_TRUE(page_->editor()->isVisibleTo(page_));
    page_->begin_picker()->setTime(QTime(8, 0, 0));
    page_->end_picker()->setTime(QTime(9, 30, 0));
    page_->Save();
    EXPECT_FALSE(page_->editor()->isVisibleTo(page_));
    // A saved row is written without blanks around the dash, unlike one read from the device, such
    // as "08:05:03 - 09:07:02".
    EXPECT_EQ(RowTime(2), "08:00:00-09:30:00");
    EXPECT_EQ(page_->row(2).group->title().toStdString(), Text("SetTime.PlanThree"));
    EXPECT_EQ(page_->count_file().Read(), 3);
    // Full: adding is refused and the count stays.
    page_->Add();
    EXPECT_EQ(notices_.last().text, Text("SetTime.MaxNum"));
    EXPECT_EQ(page_->count_file().Read(), 3);

    // Edit row 1: the editor takes its times and days; equal times are saved.
    page_->Edit(0);
    EXPECT_EQ(page_->begin_picker()->time(), QTime(8, 5, 3));
    EXPECT_EQ(page_->end_picker()->time(), QTime(9, 7, 2));
    EXPECT_TRUE(page_->day_box(0)->isChecked());
    EXPECT_TRUE(page_->day_box(2)->isChecked());
    EXPECT_FALSE(page_->day_box(1)->isChecked());
    page_->day_box(4)->setChecked(true);
    // Begin and end are now both 08:05:03. A begin later than the end is refused, but equal times
    // pass.
    page_->end_picker()->setTime(QTime(8, 5, 3));
    page_->Save();
    EXPECT_EQ(RowTime(0), "08:05:03-08:05:03");
    // Saving an edited row replaces it, so the count does not grow.
    EXPECT_EQ(page_->count_file().Read(), 3);

    const am::Bytes sent = ApplyAndTake();
    ASSERT_EQ(sent.size(), 244u);
    // Times lie 8 bytes into an entry: at 12 for the first and 108 for the third. An hour, a
    // minute and a second take one byte each, so 09:30:00 is 09 1E 00 with a zero byte after it.
    EXPECT_EQ(sent[0], 3);
    // Row 1 now: 08:05:03 to 08:05:03 on Monday, Wednesday, Friday.
    EXPECT_EQ(am::Bytes(sent.begin() + 12, sent.begin() + 36),
              Hex("08050300 08050300 03000000 00000000 02000000 04000000"));
    // Row 3: Monday and Sunday, in ascending order.
    EXPECT_EQ(am::Bytes(sent.begin() + 100 + 8, sent.begin() + 100 + 28),
              Hex("08000000 091E0000 02000000 00000000 06000000"));
}

TEST_F(PlanPage, AChannelChangeReadsAndAppliesThatChannel) {
    SetList(Hex(kTwoPlans));
    Read();
    ASSERT_EQ(page_->channel_list()->count(), 4);
    // Labels count from 1 with two digits, while the channel numbers sent start at 0.
    EXPECT_EQ(page_->channel_list()->itemText(0).toStdString(), "Channel01");
    bool read = false;
    auto c = QObject::connect(page_, &ds::RecordPlanPage::PlansRead, [&] { read = true; });
    // Changing the selection starts a read by itself, so the signal is connected first and the
    // group is not opened again.
    page_->channel_list()->setCurrentIndex(2);
    ASSERT_TRUE(WaitFor([&] { return read; }));
    QObject::disconnect(c);
    {
        std::lock_guard lock(list_mutex_);
        // The last read asked for channel 2, the list index, not the 3 in its label.
        EXPECT_EQ(channels_read_.back(), 2);
    }
    const am::Bytes sent = ApplyAndTake();
    ASSERT_EQ(sent.size(), 244u);
    // The list said channel 0 in both entries; what is sent carries the selected channel instead.
    EXPECT_EQ(sent[4], 2);
    EXPECT_EQ(sent[52], 2);
}

TEST_F(PlanPage, DeletingEveryPlanSendsCountZero) {
    SetList(Hex(kTwoPlans));
    Read();
    page_->Delete(0);
    // The second plan is still at index 1, since deleting row 0 does not renumber the rows.
    page_->Delete(1);
    EXPECT_EQ(page_->count_file().Read(), 0);
    const am::Bytes sent = ApplyAndTake();
    // A full-size record of zeros: count 0, and nothing of the deleted plans left in the entries
    // behind it.
    EXPECT_EQ(sent, am::Bytes(244, 0));
}

TEST_F(PlanPage, FortyChannelsListThirtyTwo) {
    page_->FillChannelList(40);
    // The list stops at 32 entries, however many channels are asked for.
    EXPECT_EQ(page_->channel_list()->count(), 32);
    EXPECT_EQ(page_->channel_list()->itemText(9).toStdString(), "Channel10");
    page_->FillChannelList(0);
    // With no channels there is nothing to select, so the index is -1, not 0.
    EXPECT_EQ(page_->channel_list()->currentIndex(), -1);
}

TEST_F(PlanPage, EveryControlHasANameAndTheDemoCannotApply) {
    SetList(Hex(kTwoPlans));
    Read();
    host_->show();
    EXPECT_TRUE(corvane::controls::ControlsWithoutNames(page_).isEmpty())
        << corvane::controls::ControlsWithoutNames(page_).join(',').toStdString();
    corvane::app::g_demoAccount = 1;
    // Built after the flag is set, because page_ already exists and was made for a normal account.
    auto* demo = new ds::RecordPlanPage(*context_, host_.get());
    EXPECT_FALSE(demo->apply_button()->isEnabled());
}

}  // namespace
}  // namespace pages_test
