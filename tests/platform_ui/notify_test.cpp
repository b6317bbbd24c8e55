#include "platform/ui/notify.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <thread>

#include "platform/ui/notify_message_box.h"
#include "tests/support/fifo_trap.h"
#include "tests/support/files.h"

namespace {

using platform::ui::NoticeAnswer;
using platform::ui::NoticeButtons;

TEST(Notify, TheNotifierInPlaceSeesTheNoticeAndAnswers) {
    platform::ui::RecordingNotifier recorder;
    platform::ui::ScopedNotifier scope(recorder);
    EXPECT_EQ(platform::ui::notify("This method is no longer used!"), NoticeAnswer::kOk);
    recorder.answer_with(NoticeAnswer::kYes);
    platform::ui::Notice question;
    question.text = "again?";
    question.buttons = NoticeButtons::kYesNo;
    std::thread worker([&] { EXPECT_EQ(platform::ui::notify(question), NoticeAnswer::kYes); });
    worker.join();
    ASSERT_EQ(recorder.count(), 2u);
    EXPECT_EQ(recorder.last().text, "again?");
}

TEST(Notify, ScopeRestoresThePreviousNotifier) {
    platform::ui::Notifier* before = &platform::ui::notifier();
    {
        platform::ui::RecordingNotifier recorder;
        platform::ui::ScopedNotifier scope(recorder);
        EXPECT_EQ(&platform::ui::notifier(), &recorder);
    }
    EXPECT_EQ(&platform::ui::notifier(), before);
}

// The box for a notice shows its text as typed: markup in a name from a
// server or a device opens nothing when the box is laid out and painted.
TEST(Notify, TheBoxShowsMarkupAsTypedAndOpensNothing) {
    test_support::TempDir dir;
    test_support::FifoTrap trap(dir / "picture");
    platform::ui::Notice notice;
    notice.text = "Delete <img src='" + trap.path().string() + "'> from cloud storage?";
    notice.buttons = NoticeButtons::kYesNo;
    const std::unique_ptr<QMessageBox> box = platform::ui::message_box_for(notice);
    box->show();
    box->grab();
    EXPECT_EQ(box->text().toStdString(), notice.text);
    EXPECT_FALSE(trap.sprung());
}

struct DefaultCase {
    const char* name;
    NoticeButtons buttons;
    NoticeAnswer answer;
};

class NotifyDefault : public ::testing::TestWithParam<DefaultCase> {};

// Offscreen, the default notifier shows nothing and answers at once.
TEST_P(NotifyDefault, HeadlessBoxAnswersWithItsDefaultButton) {
    ASSERT_FALSE(platform::ui::can_show_message_boxes());
    platform::ui::Notice notice;
    notice.text = "headless";
    notice.buttons = GetParam().buttons;
    EXPECT_EQ(platform::ui::notify(notice), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, NotifyDefault,
    ::testing::Values(DefaultCase{"Ok", NoticeButtons::kOk, NoticeAnswer::kOk},
                      DefaultCase{"OkCancel", NoticeButtons::kOkCancel, NoticeAnswer::kCancel},
                      DefaultCase{"YesNo", NoticeButtons::kYesNo, NoticeAnswer::kNo},
                      DefaultCase{"YesNoCancel", NoticeButtons::kYesNoCancel,
                                  NoticeAnswer::kCancel}),
    [](const auto& info) { return std::string(info.param.name); });

// The button Enter presses in a shown box is the one a headless box
// answers with: Enter never confirms a question by itself.
TEST_P(NotifyDefault, EnterInAShownBoxPressesItsDefaultButton) {
    QMessageBox box(QMessageBox::Question, "caption", "Format the SD card?");
    platform::ui::set_buttons(box, GetParam().buttons);
    box.show();
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_NE(box.clickedButton(), nullptr);
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    const std::pair<NoticeAnswer, QMessageBox::StandardButton> names[] = {
        {NoticeAnswer::kOk, QMessageBox::Ok},
        {NoticeAnswer::kCancel, QMessageBox::Cancel},
        {NoticeAnswer::kYes, QMessageBox::Yes},
        {NoticeAnswer::kNo, QMessageBox::No}};
    for (const auto& [answer, button] : names) {
        if (answer == GetParam().answer) {
            EXPECT_EQ(pressed, button);
        }
    }
}

}  // namespace
