// The main window's size for each screen and where its pages go.
#include <gtest/gtest.h>

#include "corvane/shell/main/window_layout.h"

namespace corvane::shell {
namespace {

// One row of the size table: the screen handed to FitWindowToScreen, the window size it must
// return, and whether it must also set warn_small_screen.
struct FitCase {
    QSize screen;
    QSize window;
    bool warn;
};

TEST(FitWindowToScreenTest, GivesTheTablesSize) {
    // The rows probe exact matches and edges. 1920x1080, 1920x1200 and 1920x1440 share a width,
    // yet only the first two have sizes of their own; the third gets 1170x720. 2561 is one pixel
    // past the widest listed width and gets 2200x1250, while 1023 is one below the narrowest and
    // gets 700x550 with the warning.
    const FitCase cases[] = {{{1024, 768}, {940, 650}, false},
                             {{1280, 1024}, {1170, 820}, false},
                             {{1360, 768}, {1170, 720}, false},
                             {{1440, 900}, {1270, 780}, false},
                             {{1600, 900}, {1450, 780}, false},
                             {{1680, 1050}, {1450, 880}, false},
                             {{1920, 1080}, {1600, 900}, false},
                             {{1920, 1200}, {1720, 1080}, false},
                             {{2560, 1440}, {2000, 1100}, false},
                             {{2560, 1600}, {2100, 1200}, false},
                             // A listed width with another height, or an unlisted width.
                             {{1920, 1440}, {1170, 720}, false},
                             {{1366, 768}, {1170, 720}, false},
                             {{2560, 1080}, {1170, 720}, false},
                             {{2561, 1440}, {2200, 1250}, false},
                             {{3840, 2160}, {2200, 1250}, false},
                             {{1023, 768}, {700, 550}, true},
                             {{800, 600}, {700, 550}, true}};
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width() << "x" << c.screen.height());
        const WindowFit fit = FitWindowToScreen(c.screen);
        EXPECT_EQ(fit.size, c.window);
        EXPECT_EQ(fit.warn_small_screen, c.warn);
    }
}

TEST(LayoutPagesTest, WideScreenAtCreation) {
    // The ratio is passed apart from the window size, and it is the screen's: 1600x900 is the
    // window that the table above gives for a 1920x1080 screen.
    const PageLayout layout = LayoutPages({1600, 900}, 1920.0f / 1080.0f, LayoutMoment::kCreate);
    EXPECT_EQ(layout.nav_bar, QRect(0, 0, 185, 40));
    // Centred: (1600 - 1200) / 2 leaves 200 on either side. The tool strip starts at 652, where
    // this panel ends.
    EXPECT_EQ(layout.live_panel, QRect(200, 0, 1200, 652));
    EXPECT_EQ(layout.top_right_bar, QRect(1470, 0, 130, 40));
    EXPECT_EQ(layout.tool_strip, QRect(200, 652, 1200, 30));
    EXPECT_EQ(layout.device_list, QRect(0, 677, 1600, 195));
    EXPECT_EQ(layout.full_page, QRect(0, 40, 1600, 844));
    EXPECT_EQ(layout.channel_picker, QRect(2, 577, 190, 99));
}

TEST(LayoutPagesTest, NarrowScreenAtCreationAndAfterAResize) {
    // 1.25, below the bound, so the narrow arrangement applies.
    const float ratio = 1280.0f / 1024.0f;
    const PageLayout created = LayoutPages({1170, 820}, ratio, LayoutMoment::kCreate);
    // The wall leaves a column for the channel picker, which ends where the
    // device list begins.
    EXPECT_EQ(created.live_panel, QRect(82, 45, 1032, 527));
    EXPECT_EQ(created.tool_strip, QRect(82, 572, 1032, 30));
    EXPECT_EQ(created.channel_picker, QRect(2, 413, 78, 184));
    // QRect::bottom() is top + height - 1, hence the + 1: 413 + 184 = 597, the first row of the
    // device list.
    EXPECT_EQ(created.channel_picker.bottom() + 1, created.device_list.top());
    EXPECT_LT(created.channel_picker.right(), created.live_panel.left());
    const PageLayout resized = LayoutPages({1170, 820}, ratio, LayoutMoment::kResize);
    // The same window after a resize has a wall 7 pixels shorter (520, not 527), and the strip,
    // device list and picker all move up by 7, so the picker still ends at the list's top: 406 +
    // 184 = 590.
    EXPECT_EQ(resized.live_panel, QRect(82, 45, 1032, 520));
    EXPECT_EQ(resized.tool_strip, QRect(82, 565, 1032, 30));
    EXPECT_EQ(resized.device_list, QRect(0, 590, 1170, 195));
    EXPECT_EQ(resized.full_page, QRect(0, 40, 1170, 757));
    EXPECT_EQ(resized.channel_picker, QRect(2, 406, 78, 184));
}

// The About button stands in the room beside the top-right bar in every
// layout, over no page.
TEST(LayoutPagesTest, TheAboutButtonCoversNoPage) {
    const struct {
        QSize window;
        float ratio;
    } cases[] = {{{1600, 900}, 1920.0f / 1080.0f},
                 {{1920, 1050}, 1920.0f / 1080.0f},
                 {{1170, 820}, 1280.0f / 1024.0f},
                 {{1280, 995}, 1280.0f / 1024.0f}};
    for (const auto& c : cases) {
        for (const LayoutMoment moment : {LayoutMoment::kCreate, LayoutMoment::kResize}) {
            SCOPED_TRACE(testing::Message() << c.window.width() << "x" << c.window.height());
            const PageLayout layout = LayoutPages(c.window, c.ratio, moment);
            // Also keeps the next check meaningful: a null rectangle intersects nothing, but it is
            // not contained either.
            EXPECT_TRUE(QRect(QPoint(0, 0), c.window).contains(layout.about_button));
            for (const QRect& page :
                 {layout.nav_bar, layout.live_panel, layout.top_right_bar, layout.tool_strip,
                  layout.device_list, layout.full_page, layout.channel_picker})
                EXPECT_FALSE(layout.about_button.intersects(page));
        }
    }
}

TEST(LayoutPagesTest, RatioOfExactlyTheBoundIsWide) {
    EXPECT_TRUE(IsNarrow(1.69f));
    // The bound itself counts as wide, so the comparison must stay strict.
    EXPECT_FALSE(IsNarrow(kWideScreenRatio));
}

}  // namespace
}  // namespace corvane::shell
