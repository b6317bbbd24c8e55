// The alarm pop-up offscreen: its place in the work area, its picture and
// texts as drawn, the drag strip, and its close button.
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "corvane/controls/skin_image.h"
#include "corvane/lang/lang_table.h"
#include "corvane/messages/alarm_popup.h"
#include "tests/corvane_messages/messages_fixture.h"

namespace {

using corvane::messages::AlarmPopup;
using corvane::messages::g_alarmTexts;
using messages_test::WaitWithEvents;

// Pixels of `rect` in `image` that differ from `picture` at the same place.
int DifferingPixels(const QImage& image, const QImage& picture, const QRect& rect) {
    int count = 0;
    // QRect's right() and bottom() are the last column and row inside it, so both loops include
    // their end: QRect(0, 32, 280, 114) covers columns 0 to 279 and rows 32 to 145.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixel(x, y) != picture.pixel(x, y)) ++count;
        }
    }
    return count;
}

class AlarmPopupTest : public ::testing::Test {
protected:
    // The texts are a global that outlives the pop-up; left set, they would appear in the pop-ups
    // of later tests.
    void TearDown() override { g_alarmTexts = {}; }
};

TEST_F(AlarmPopupTest, SitsInsideTheWorkAreasCornerAndSlidesIn) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QPointer<AlarmPopup> popup = new AlarmPopup;
    popup->Show();
    // Checked right after Show(), without waiting for the slide: the window must have its final
    // place from the start.
    EXPECT_EQ(popup->geometry().right(), work.right() - AlarmPopup::kRightInset);
    EXPECT_EQ(popup->geometry().bottom(), work.bottom() - AlarmPopup::kBottomInset);
    EXPECT_EQ(popup->size(), QSize(280, 146));
    // This area ends at column 1099 and row 749, the pop-up at 817 + 280 - 1 = 1096 and 602 + 146
    // - 1 = 747, which leaves 3 pixels at the right and 2 at the bottom.
    EXPECT_EQ(AlarmPopup::PlaceIn(QRect(100, 50, 1000, 700)), QRect(817, 602, 280, 146));
    delete popup;
    // Its title in each language.
    const char* source = std::getenv("CORVANE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::filesystem::path languages = std::filesystem::path(source) / "resources/Language";
    for (const auto& [file, title] : {std::pair{"SimpChinese.lang", "报警消息!"},
                                      std::pair{"SimpEnglish.lang", "Alarm message!"}}) {
        // Set before the pop-up is made, since the title is read from a window that is never
        // shown.
        corvane::lang::SetLanguageFile(languages / file);
        AlarmPopup titled;
        EXPECT_EQ(titled.windowTitle(), QString::fromUtf8(title));
    }
    corvane::lang::SetLanguageFile({});
    popup = new AlarmPopup;
    popup->Show();
    ASSERT_TRUE(WaitWithEvents([&] { return !popup->sliding(); }, 5000));
    // Qt returns an empty region when a widget has no mask, so this means that nothing of the
    // window is cut off once the slide has ended.
    EXPECT_TRUE(popup->mask().isEmpty());
    delete popup;
}

TEST_F(AlarmPopupTest, ShowsItsPictureAndItsTextsAndClosesByItsButton) {
    const QImage picture = corvane::controls::LoadProgramBitmap(240)
                               .convertToFormat(QImage::Format_RGB32)
                               .scaled(AlarmPopup::kWidth, AlarmPopup::kHeight);
    ASSERT_FALSE(picture.isNull());
    // Made before the texts are set but shown after, so its empty picture also proves that a
    // pop-up takes its texts when it is made, not when it is shown.
    QPointer<AlarmPopup> quiet = new AlarmPopup;
    g_alarmTexts = {QStringLiteral("SN0001 <b>"), QStringLiteral("客厅"), QStringLiteral("t3"),
                    QStringLiteral("content"), QStringLiteral("2026-12-01")};
    QPointer<AlarmPopup> popup = new AlarmPopup;
    for (AlarmPopup* p : {quiet.data(), popup.data()}) {
        p->Show();
        ASSERT_TRUE(WaitWithEvents([&] { return !p->sliding(); }, 5000));
    }
    const QImage empty = quiet->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Without texts only the close button covers the picture.
    EXPECT_EQ(DifferingPixels(empty, picture, QRect(0, 32, 280, 114)), 0);
    const auto* line1 = popup->findChild<QLabel*>(QStringLiteral("alarmText1"));
    ASSERT_TRUE(line1);
    EXPECT_EQ(line1->text(), QStringLiteral("SN0001 <b>"));
    // text() returns the same string in any format; without plain text, QLabel could take the <b>
    // in a message for markup.
    EXPECT_EQ(line1->textFormat(), Qt::PlainText);
    // The label's text says what was set, the changed pixels that it was really drawn.
    EXPECT_GT(DifferingPixels(shown, picture, line1->geometry()), 20);
    EXPECT_EQ(shown.pixel(130, 15), picture.pixel(130, 15));
    delete quiet;

    auto* close = popup->findChild<QWidget*>(QStringLiteral("alarmPopupClose"));
    ASSERT_TRUE(close);
    EXPECT_FALSE(close->accessibleName().isEmpty());
    QTest::mouseClick(close, Qt::LeftButton);
    // The click must destroy the pop-up, which the QPointer shows by turning null, so nothing is
    // deleted by hand here.
    ASSERT_TRUE(WaitWithEvents([&] { return popup.isNull(); }, 5000));
}

TEST_F(AlarmPopupTest, IsDraggedByItsTopStripOnly) {
    QPointer<AlarmPopup> popup = new AlarmPopup;
    popup->Show();
    ASSERT_TRUE(WaitWithEvents([&] { return !popup->sliding(); }, 5000));
    const QPoint start = popup->pos();
    // Both drags end at the same point, so only the place of the press can make the difference:
    // row 60 moves nothing, row 10 moves the window by (60 - 100, 20 - 10) = (-40, 10).
    QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(100, 60));
    QTest::mouseMove(popup, QPoint(60, 20));
    QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(popup->pos(), start);
    QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(popup, QPoint(60, 20));
    QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(popup->pos(), start + QPoint(-40, 10));
    delete popup;
}

}  // namespace
