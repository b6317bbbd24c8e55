// Where the main window and its pages go, as pure functions of the screen and
// the window size, so the tables can be checked without a screen.
//
// w and h are the main window's outer width and height; "narrow" is a screen
// ratio (width / height) below 1.7, "wide" otherwise.
#pragma once

#include <QRect>
#include <QSize>

namespace corvane::shell {

inline constexpr float kWideScreenRatio = 1.7f;
// Below this screen width the window is the small one, after a warning.
inline constexpr int kMinScreenWidth = 1024;
// On a narrow screen: where the wall begins, and the channel picker's height
// in the column left of it.
inline constexpr int kNarrowWallLeft = 82;
inline constexpr int kNarrowPickerHeight = 184;

struct WindowFit {
    QSize size;
    bool warn_small_screen = false;  // show "Main.SmallTishi" first
};

// FitWindowToScreen's table.
WindowFit FitWindowToScreen(QSize screen);

bool IsNarrow(float screen_ratio);

// When the pages are placed: at creation, or after a size change (which
// leaves seven pixels more room at the bottom).
enum class LayoutMoment { kCreate = 0, kResize };

struct PageLayout {
    QRect nav_bar;
    QRect live_panel;
    QRect top_right_bar;
    QRect tool_strip;
    QRect device_list;
    QRect full_page;  // recordings, snapshots, settings and cloud pages
    QRect channel_picker;
    QRect about_button;  // left of the top-right bar, in the room beside it
};

PageLayout LayoutPages(QSize window, float screen_ratio, LayoutMoment moment);

}  // namespace corvane::shell
