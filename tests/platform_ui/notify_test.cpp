#include "platform/ui/notify.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/notify_message_box.h"
#include "tests/support/fifo_trap.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"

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

// The box a notice shows: the program's one title whatever the caption,
// the buttons (its close button too) in the program's words, the text never
// read as markup, and its place over the middle of the window it belongs to.
class MessageBoxLook : public ::testing::Test {
protected:
    void TearDown() override { platform::ui::set_box_words({}); }
};

TEST_F(MessageBoxLook, EveryBoxHasTheOneTitleAndTheProgramsWordsOnItsButtons) {
    platform::ui::set_box_words({"Corvane", "确定", "取消", "是", "否", "关闭"});
    struct Case {
        NoticeButtons buttons;
        std::vector<std::pair<QMessageBox::StandardButton, const char*>> named;
    };
    const Case cases[] = {
        {NoticeButtons::kOk, {{QMessageBox::Ok, "确定"}}},
        {NoticeButtons::kOkCancel, {{QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}}},
        {NoticeButtons::kYesNo, {{QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}}},
        {NoticeButtons::kYesNoCancel,
         {{QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}, {QMessageBox::Cancel, "取消"}}},
    };
    for (const Case& c : cases) {
        platform::ui::Notice notice;
        notice.caption = "Some caption";
        notice.text = "<b>not bold</b>";
        notice.buttons = c.buttons;
        const auto box = platform::ui::message_box_for(notice);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Corvane"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), QStringLiteral("<b>not bold</b>"));
        EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(c.named.size()));
        for (const auto& [which, word] : c.named) {
            ASSERT_NE(box->button(which), nullptr);
            EXPECT_EQ(box->button(which)->text(), QString::fromUtf8(word));
        }
        // The close button of its title row, a picture: named and explained.
        const auto* close = box->findChild<QAbstractButton*>(QStringLiteral("boxCloseButton"));
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->accessibleName(), QStringLiteral("关闭"));
        EXPECT_EQ(close->toolTip(), QStringLiteral("关闭"));
    }
}

TEST_F(MessageBoxLook, WithoutTheProgramsWordsTheCaptionIsTheTitle) {
    platform::ui::Notice notice;
    notice.caption = "Notice";
    notice.text = "text";
    EXPECT_EQ(platform::ui::message_box_for(notice)->windowTitle(), QStringLiteral("Notice"));
    notice.caption.clear();
    EXPECT_EQ(platform::ui::message_box_for(notice)->windowTitle(),
              QCoreApplication::applicationName());
}

// Whether it is given a control deep in a window or nothing (then the
// active window), the box belongs to that window and shows over its middle.
TEST_F(MessageBoxLook, ABoxShowsOverTheMiddleOfItsWindow) {
    // Off the screen's middle, and inside it (a box never leaves its screen).
    QWidget window;
    window.setGeometry(40, 30, 500, 400);
    auto* inner = new QWidget(&window);
    inner->setGeometry(10, 10, 50, 50);
    window.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&window));
    for (QWidget* parent : {static_cast<QWidget*>(inner), static_cast<QWidget*>(nullptr)}) {
        SCOPED_TRACE(parent ? "a control of the window" : "no parent");
        window.activateWindow();
        ASSERT_TRUE(test_support::WaitWindowActive(&window));
        platform::ui::Notice notice;
        notice.text = "A message of some length that makes the box wider than its buttons";
        notice.parent = parent;
        const auto box = platform::ui::message_box_for(notice);
        EXPECT_EQ(box->parentWidget(), &window);
        box->show();
        ASSERT_TRUE(test_support::WaitWindowExposed(box.get()));
        const QPoint off = box->geometry().center() - window.geometry().center();
        // Within a few pixels (rounding, a frame); a box off its window
        // is off by hundreds.
        EXPECT_LE(off.manhattanLength(), 8) << off.x() << "," << off.y();
        box->hide();
    }
}

// Where no window manager moves the box (offscreen, none moves anything),
// its title row follows the pointer itself.
TEST_F(MessageBoxLook, ADragOnItsTitleMovesTheBoxWithoutAWindowManager) {
    platform::ui::Notice notice;
    notice.text = "Restore the device's factory settings?";
    const auto box = platform::ui::message_box_for(notice);
    box->show();
    ASSERT_TRUE(test_support::WaitWindowExposed(box.get()));
    auto* row = box->findChild<QWidget*>(QStringLiteral("boxTitleRow"));
    ASSERT_NE(row, nullptr);
    const QPoint start = box->pos();
    const QPoint grip(row->width() / 6, row->height() / 2);
    QTest::mousePress(row, Qt::LeftButton, {}, grip);
    QTest::mouseMove(row, grip + QPoint(40, 30));
    QTest::mouseRelease(row, Qt::LeftButton, {}, grip + QPoint(40, 30));
    EXPECT_EQ(box->pos() - start, QPoint(40, 30));
}

}  // namespace
