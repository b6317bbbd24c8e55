// The wait box on a virtual clock, and the small dialogs: what they show,
// what they send to the main window, and that every control has a name.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "corvane/controls/accessible_names.h"
#include "corvane/controls/bit_edit.h"
#include "corvane/controls/look_colours.h"
#include "corvane/controls/png_button.h"
#include "corvane/shell/modify_pwd_dialog.h"
#include "corvane/shell/open_cloud_hint.h"
#include "corvane/shell/small_dialogs.h"
#include "corvane/shell/wait_box.h"
#include "platform/ui/messages.h"
#include "platform/ui/notify.h"
#include "resource_fixture.h"
#include "tests/support/qt_waits.h"
#include "tests/support/wait.h"
#include "tests/support/window_look.h"

namespace {

using namespace corvane::shell;
using corvane::controls::ControlsWithoutNames;
using platform::ui::Message;
using shell_base_test::frame_colors;
using shell_base_test::strip;

// Stands in for the main window: counts the page messages it handles.
class PageReceiver : public QWidget {
public:
    // Records the messages that as_message recognises and reports them as handled by returning
    // true. Other events, for which it gives null, go on to QWidget, so the window still behaves
    // as a normal parent for the dialogs.
    bool event(QEvent* event) override {
        if (const auto* message = platform::ui::as_message(event)) {
            received.push_back(message->message());
            return true;
        }
        return QWidget::event(event);
    }
    // Kept in order of arrival. The tests compare the whole list, so an extra or repeated message
    // fails them just as a missing one does.
    std::vector<Message> received;
};

class ShellDialogs : public shell_base_test::ResourceFixture {
protected:
    void SetUp() override {
        ResourceFixture::SetUp();
        // Written after the base SetUp, which creates the folders and points CORVANE_RESOURCE_DIR
        // at them, and before a test builds its dialog.
        save_skin("login/sure.png", strip(20, 10, frame_colors()));
        save_skin("login/quxiao.png", strip(20, 10, frame_colors()));
        save_skin("DownPic/SamePwd.png", strip(16, 16, frame_colors()));
    }
    platform::ui::RecordingNotifier notices_;
    // Must stay below notices_: it is bound to that recorder when constructed and, as members are
    // destroyed in reverse order, is gone before the recorder is.
    platform::ui::ScopedNotifier scoped_{notices_};
};

// A limit of n lets n ticks pass and closes on tick n + 1. With a limit of 8 and ticks of 80 ms,
// the box is still up at 640 ms and at 719 ms, and closes at 9 * 80 = 720 ms.
TEST_F(ShellDialogs, WaitBoxWithLimitEightClosesOnTheNinthTickAt720Ms) {
    for (int i = 0; i < kWaitFrameCount; ++i)
        save_bitmap(kWaitFirstFrameBitmap + i, strip(120, 40, {QColor(10 * i, 100, 200)}));
    auto ticker = std::make_unique<ManualWaitTicker>();
    // The box takes ownership of the ticker, so this plain pointer is the test's way to move the
    // clock. It is valid only while the box keeps its ticker.
    ManualWaitTicker* clock = ticker.get();
    CDlgWait box(nullptr, std::move(ticker));
    box.SetText(QStringLiteral("Loading..."));
    box.SetTickLimit(8);
    box.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&box));
    EXPECT_EQ(box.size(), QSize(120, 40));  // the size of its frames
    EXPECT_FALSE(box.isEnabled());          // it takes no input
    clock->Advance(8 * kWaitTickMs);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.TickCount(), 8);
    // Neither the close box nor Escape closes it.
    box.close();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible());
    // Stops one millisecond short of the ninth tick, at 719 ms, to show that the box does not
    // close early.
    clock->Advance(kWaitTickMs - 1);
    EXPECT_TRUE(box.isVisible());
    clock->Advance(1);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(clock->NowMs(), 720);
    // Running out of time ends the box as accepted, and the ticker is stopped with it.
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(clock->Running());
}

TEST_F(ShellDialogs, WaitBoxAnimationRunsThroughEightFramesAndShownAgainStartsAfresh) {
    auto ticker = std::make_unique<ManualWaitTicker>();
    ManualWaitTicker* clock = ticker.get();
    CDlgWait box(nullptr, std::move(ticker));
    box.SetTickLimit(2);
    box.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&box));
    std::vector<int> frames;
    for (int i = 0; i < 10; ++i) {
        // repaint() paints at once, where update() could merge several requests into one paint.
        // The clock stands still in this loop, so the frame moves on by painting and not by ticks.
        box.repaint();
        frames.push_back(box.NextFrame());
    }
    // Ten readings lie nine steps apart, so the last is the first plus 9, modulo 8. A first
    // reading of 1 gives a last of 2, and (2 + 8 - 9) % 8 is 1 again. The added 8 keeps the left
    // side from going negative: a last reading of 0 gives 7, not -1.
    EXPECT_EQ(frames.front(), (frames.back() + 8 - 9) % 8);  // one step per repaint, modulo 8
    // The limit is 2, so the third tick closes the box.
    clock->Advance(3 * kWaitTickMs);
    EXPECT_FALSE(box.isVisible());
    // A kept box shown again runs its whole time again.
    box.show();
    // Showing the box sets the count back to 0. Had it kept the 3 ticks of the first run, the box
    // would be past its limit at the next tick instead of staying up for two more.
    EXPECT_EQ(box.TickCount(), 0);
    clock->Advance(2 * kWaitTickMs);
    EXPECT_TRUE(box.isVisible());
    clock->Advance(kWaitTickMs);
    EXPECT_FALSE(box.isVisible());
}

// A manual clock that says when its box has gone, and how far it ran.
class TrackedTicker final : public WaitTicker {
public:
    TrackedTicker(std::atomic<TrackedTicker*>& slot, std::atomic<int64_t>& ran_ms)
        : slot_(slot), ran_ms_(ran_ms) {
        // Publishes the ticker to the test, which cannot reach it otherwise because the box is
        // created inside RunWaitBoxFromWorker. The slot holds one ticker at a time, the latest one
        // made.
        slot_ = this;
    }
    ~TrackedTicker() override {
        // The clock dies with this object, so its time is saved here for the test to check after
        // the box has gone. Clearing the slot then keeps the driving timer from stepping a
        // destroyed clock.
        ran_ms_ = clock_.NowMs();
        slot_ = nullptr;
    }
    void Start(int interval_ms, std::function<void()> tick) override {
        clock_.Start(interval_ms, std::move(tick));
    }
    void Stop() override { clock_.Stop(); }
    ManualWaitTicker& clock() { return clock_; }

private:
    ManualWaitTicker clock_;
    // Both references point at locals of the test, which must outlive the ticker.
    std::atomic<TrackedTicker*>& slot_;
    std::atomic<int64_t>& ran_ms_;
};

TEST_F(ShellDialogs, AWorkerAsksTheGuiThreadForTheBoxAndWaitsForItToClose) {
    std::atomic<TrackedTicker*> live{nullptr};
    std::atomic<int64_t> ran_ms{-1};
    // The factory supplies the ticker for a box that the test does not construct itself. It
    // captures live and ran_ms by reference, so it has to be removed before this test returns.
    SetWaitTickerFactory([&] { return std::make_unique<TrackedTicker>(live, ran_ms); });
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // Blocks the worker until the box has closed, so returned turns true only after that.
        RunWaitBoxFromWorker(QStringLiteral("Loading..."), 3);
        returned = true;
    });
    // The box runs its own loop on the GUI thread; a timer of that thread
    // steps the virtual clock one tick at a time while the box is up.
    int ticks = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TrackedTicker* ticker = live.load();
        // The timer may fire before the box exists, before its clock has started, or after it has
        // stopped. Such firings are skipped and not counted in ticks.
        if (ticker == nullptr || !ticker->clock().Running()) return;
        EXPECT_FALSE(returned.load());
        // This step may close the box and so lead to the end of the ticker, which is why the
        // pointer is not used after it.
        ticker->clock().Advance(kWaitTickMs);
        ++ticks;
    });
    driver.start(1);
    // The GUI thread has to keep handling events here. Joining the worker straight away would
    // block both threads, the worker waiting for a box that this thread never gets to show.
    ASSERT_TRUE(test_support::wait_until([&] {
        QCoreApplication::processEvents();
        return returned.load();
    }));
    driver.stop();
    // A limit of 3 closes on the fourth tick, at 4 * 80 = 320 ms of virtual time.
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(ran_ms.load(), 4 * kWaitTickMs);
    worker.join();
    // Drops the factory while the locals it refers to are still alive, so that later boxes do not
    // use it.
    SetWaitTickerFactory(nullptr);
}

TEST_F(ShellDialogs, WaitBoxOnTheRealTimerClosesByItself) {
    CDlgWait box;
    box.SetTickLimit(1);
    box.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 5000));
    // The tick that closes the box is counted too: a limit of 1 ends with a count of 2.
    EXPECT_EQ(box.TickCount(), 2);
}

// The box takes no input (it is disabled), yet its words are there to be
// read: they stand out from its light face as well as any text does.
TEST_F(ShellDialogs, TheWaitBoxsWordsReadOnItsFace) {
    for (int i = 0; i < kWaitFrameCount; ++i)
        save_bitmap(kWaitFirstFrameBitmap + i,
                    strip(320, 108, {corvane::controls::look::kSurface}));
    // This clock is never advanced, so the box cannot time out while its picture is taken.
    CDlgWait box(nullptr, std::make_unique<ManualWaitTicker>());
    box.SetText(QStringLiteral("Signing in..."));
    box.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&box));
    ASSERT_FALSE(box.isEnabled());
    const QImage picture = box.grab().toImage();
    const QRect words(0, kWaitTextTop, box.width(), kWaitTextHeight);
    EXPECT_GE(test_support::InkContrastIn(picture, words), 4.5);
    test_support::SaveShot(&box, "wait-box-signing-in");
}

// Equal entries of 1 to 15 characters show the mark, 16 shows neither mark nor warning, and 17
// brings the warning without the mark.
TEST_F(ShellDialogs, PasswordMarkShowsBelowSixteenCharactersAndLongEntriesWarn) {
    struct Case {
        int length;
        bool mark;
        bool warns;
    };
    const Case cases[] = {
        {1, true, false}, {15, true, false}, {16, false, false}, {17, false, true}};
    for (const Case& c : cases) {
        CModifyPwdDlg dialog;
        const QString text(c.length, QChar('p'));
        // The recorder collects over all cases, so each case looks at the difference. For 17
        // characters it is 2, one for each of the two fields set below.
        const size_t before = notices_.count();
        dialog.NewEdit()->setText(text);
        dialog.AgainEdit()->setText(text);
        EXPECT_EQ(dialog.MatchMark()->isVisibleTo(&dialog), c.mark) << c.length;
        // One warning for each change of an entry beyond the limit; never cut.
        EXPECT_EQ(notices_.count() - before, c.warns ? 2u : 0u) << c.length;
        EXPECT_EQ(dialog.NewEdit()->text().size(), c.length);
        if (c.warns) {
            // No language file is written for these tests, and the texts are compared as the part
            // of their key after the dot.
            EXPECT_EQ(notices_.last().text, "TiShi");
            EXPECT_EQ(notices_.last().caption, "SmallTishTitle");
            EXPECT_EQ(notices_.last().icon, platform::ui::NoticeIcon::kInformation);
        }
    }
    CModifyPwdDlg dialog;
    dialog.NewEdit()->setText(QStringLiteral("abc"));
    dialog.AgainEdit()->setText(QStringLiteral("abd"));
    // The entries have the same short length but differ in the last letter, so length alone does
    // not bring up the mark.
    EXPECT_FALSE(dialog.MatchMark()->isVisibleTo(&dialog));
}

TEST_F(ShellDialogs, PasswordDialogStaysOpenOnAnEmptyOrMismatchedEntry) {
    CModifyPwdDlg dialog;
    dialog.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&dialog));
    EXPECT_TRUE(ControlsWithoutNames(&dialog).isEmpty())
        << ControlsWithoutNames(&dialog).join(',').toStdString();
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(notices_.last().text, "NotNull");

    QTest::keyClicks(dialog.NewEdit(), QStringLiteral("secret1"));
    QTest::keyClicks(dialog.AgainEdit(), QStringLiteral("secret2"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(notices_.last().text, "TiShi");  // "MODIFYPWD.TiShi"
    // A mismatch empties both fields and hands out no password. The next entries are typed into
    // these same fields and would otherwise be appended to the old text.
    EXPECT_TRUE(dialog.NewEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.AgainEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.NewPassword().isEmpty());

    QTest::keyClicks(dialog.NewEdit(), QStringLiteral("a much longer password of 30"));
    QTest::keyClicks(dialog.AgainEdit(), QStringLiteral("a much longer password of 30"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);  // no length check here
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.NewPassword(), QStringLiteral("a much longer password of 30"));
    EXPECT_EQ(dialog.NewEdit()->echoMode(), QLineEdit::Password);
}

TEST_F(ShellDialogs, FirstLoginHintPictureFollowsTheLanguageAndOkOpensTheSettingsPage) {
    EXPECT_EQ(CFirstLoginDialog::HintPictureFor(0), QStringLiteral("\\MSDHtml\\NullTiShi.bmp"));
    EXPECT_EQ(CFirstLoginDialog::HintPictureFor(1), QStringLiteral("\\MSDHtml\\EnNullTiShi.bmp"));
    // An unknown language type gives an empty name, and so no picture.
    EXPECT_TRUE(CFirstLoginDialog::HintPictureFor(100).isEmpty());
    save_skin("MSDHtml/EnNullTiShi.bmp", strip(300, 200, {QColor(30, 60, 90)}));
    PageReceiver main_window;
    {
        // No language set: no picture at all.
        auto* hint = new CFirstLoginDialog(&main_window);
        EXPECT_FALSE(hint->HasPicture());
        hint->close();
    }
    // Written before the second hint is constructed. The first one was built without a type and
    // has no picture; this one finds type 1 and takes the English picture saved above, with its
    // size.
    set_lan_type(1);
    // A QPointer turns null when its object is deleted, which lets the last check see that the
    // closed hint has deleted itself.
    QPointer<CFirstLoginDialog> hint = new CFirstLoginDialog(&main_window);
    EXPECT_TRUE(hint->HasPicture());
    EXPECT_EQ(hint->size(), QSize(300, 200));
    EXPECT_EQ(hint->windowTitle(), QStringLiteral("Title"));
    hint->show();
    ASSERT_TRUE(test_support::WaitWindowExposed(hint.data()));
    EXPECT_TRUE(ControlsWithoutNames(hint).isEmpty());
    EXPECT_EQ(hint->grab().toImage().pixelColor(5, 5), QColor(30, 60, 90));
    QTest::mouseClick(hint->OkButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(main_window.received, (std::vector<Message>{Message::kShowSettingsPage}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint.isNull(); },
                                test_support::kQtWaitLimitMs));  // closed and deleted
}

TEST_F(ShellDialogs, OpenCloudHintGoesBackToTheLivePageOnlyByItsButton) {
    EXPECT_EQ(COpenCloudeTiShiDia::PictureFor(0), 238);
    EXPECT_EQ(COpenCloudeTiShiDia::PictureFor(1), 243);
    EXPECT_EQ(COpenCloudeTiShiDia::PictureFor(100), 0);
    save_bitmap(238, strip(100, 50, {QColor(200, 100, 50)}));
    PageReceiver main_window;
    {
        COpenCloudeTiShiDia hint(&main_window);  // no [Lan] type: nothing drawn
        EXPECT_FALSE(hint.HasPicture());
        EXPECT_EQ(hint.windowTitle(), QStringLiteral("WinTitle"));
        hint.show();
        ASSERT_TRUE(test_support::WaitWindowExposed(&hint));
        hint.close();
        // Closing the window by itself sends nothing. Both hints share this receiver, so the
        // single message expected at the end can only come from the button.
        EXPECT_TRUE(main_window.received.empty());
    }
    set_lan_type(0);
    COpenCloudeTiShiDia hint(&main_window);
    EXPECT_TRUE(hint.HasPicture());
    hint.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&hint));
    EXPECT_TRUE(ControlsWithoutNames(&hint).isEmpty());
    // Stretched over the whole window.
    EXPECT_EQ(hint.grab().toImage().pixelColor(hint.width() - 2, 2), QColor(200, 100, 50));
    QTest::mouseClick(hint.BackButton(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(main_window.received, (std::vector<Message>{Message::kShowLivePage}));
    EXPECT_FALSE(hint.isVisible());
    // The button ends the dialog as rejected; the wish to go back to the live page travels in the
    // message, not in the result.
    EXPECT_EQ(hint.result(), QDialog::Rejected);
}

TEST_F(ShellDialogs, AboutBoxAndBlankPanel) {
    CAboutDlg about;
    about.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&about));
    EXPECT_TRUE(ControlsWithoutNames(&about).isEmpty());
    EXPECT_TRUE(
        about.findChild<QLabel*>(QStringLiteral("programNameLine"))->text().startsWith("Corvane"));
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_EQ(about.result(), QDialog::Accepted);
    CNoOpenDlg panel;
    // The panel has its full size as soon as it is constructed, without being shown.
    EXPECT_EQ(panel.size(), CNoOpenDlg::kPanelSize);
}

}  // namespace
