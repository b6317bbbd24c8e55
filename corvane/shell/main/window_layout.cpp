/*
 * Turns a screen size into a window size, and a window size into the rectangles of its pages.
 * FitWindowToScreen looks for an exact screen match and otherwise falls back on fixed sizes.
 * LayoutPages then measures most pages up from the bottom edge, with separate columns for narrow
 * and wide screens. Nothing is stored between calls.
 */
#include "corvane/shell/main/window_layout.h"

#include <array>

namespace corvane::shell {

namespace {

struct FitRow {
    int cx;
    int cy;
    QSize window;
};

constexpr std::array<FitRow, 10> kFitTable = {{
    {1024, 768, {940, 650}},
    {1280, 1024, {1170, 820}},
    {1360, 768, {1170, 720}},
    {1440, 900, {1270, 780}},
    {1600, 900, {1450, 780}},
    {1680, 1050, {1450, 880}},
    {1920, 1080, {1600, 900}},
    {1920, 1200, {1720, 1080}},
    {2560, 1440, {2000, 1100}},
    {2560, 1600, {2100, 1200}},
}};

// Keep this equal to the widest row of kFitTable: wider screens return before the table is
// searched, so a wider row would never be reached.
constexpr int kMaxListedWidth = 2560;
constexpr QSize kDefaultWindow{1170, 720};
constexpr QSize kLargeWindow{2200, 1250};
constexpr QSize kSmallWindow{700, 550};

}  // namespace

WindowFit FitWindowToScreen(QSize screen) {
    if (screen.width() < kMinScreenWidth) return {kSmallWindow, true};
    if (screen.width() > kMaxListedWidth) return {kLargeWindow, false};
    // Both sides must match exactly. 1920 x 1200 gives 1720 x 1080, while 1366 x 768 has no row
    // and gets the default 1170 x 720.
    for (const FitRow& row : kFitTable) {
        if (row.cx == screen.width() && row.cy == screen.height()) return {row.window, false};
    }
    return {kDefaultWindow, false};
}

// 1440 x 900 gives 1.6 and is narrow; 1920 x 1080 gives about 1.78 and is wide. A ratio of exactly
// kWideScreenRatio counts as wide.
bool IsNarrow(float screen_ratio) {
    return screen_ratio < kWideScreenRatio;
}

PageLayout LayoutPages(QSize window, float screen_ratio, LayoutMoment moment) {
    const int w = window.width();
    const int h = window.height();
    const bool narrow = IsNarrow(screen_ratio);
    // After a size change the lower pages sit seven pixels higher.
    const int lift = moment == LayoutMoment::kResize ? 7 : 0;
    PageLayout layout;
    layout.nav_bar = QRect(0, 0, 185, 40);
    layout.top_right_bar = QRect(w - 130, 0, 130, 40);
    // On a narrow screen the wall leaves a column at its left wide enough
    // for the channel picker's two columns of buttons.
    layout.live_panel = narrow
                            ? QRect(kNarrowWallLeft, 45, w - kNarrowWallLeft - 56, h - 293 - lift)
                            : QRect(200, 0, w - 400, h - 248 - lift);
    // The strip starts where the wall ends. In a wide 1600 x 900 window at creation the wall is
    // 652 high from the top, and the strip's top is 900 - 248 = 652. Change both offsets together.
    layout.tool_strip = narrow
                            ? QRect(kNarrowWallLeft, h - 248 - lift, w - kNarrowWallLeft - 56, 30)
                            : QRect(200, h - 248 - lift, w - 400, 30);
    layout.device_list = QRect(0, h - 223 - lift, w, 195);
    layout.full_page = QRect(0, 40, w, h - 56 - lift);
    // The picker ends where the device list begins.
    layout.channel_picker = narrow ? QRect(2, h - 223 - kNarrowPickerHeight - lift,
                                           kNarrowWallLeft - 4, kNarrowPickerHeight)
                                   : QRect(2, h - 323 - lift, 190, 99);
    layout.about_button = QRect(layout.top_right_bar.left() - 36, 5, 30, 30);
    return layout;
}

}  // namespace corvane::shell
