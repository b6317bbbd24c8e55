// The wall showing devsim cameras (on a LAN in network namespaces) on a
// desktop with a window manager, driven through the X server as a person
// drives it, the main window run modally as the client runs it: a double
// click takes the playing pane over the whole screen and a second one (or
// Escape) brings it back into the wall with its picture, in a wall of one
// pane and of 16, after which the wall goes on showing cameras; the tool
// strip's full screen shows the picture over the whole screen and Escape
// brings the maximized window back. The larger screen runs in English, the
// smaller in Chinese.
#include <QApplication>
#include <functional>
#include <string>
#include <vector>

#include "corvane/controls/png_button.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/tool_strip.h"
#include "tests/corvane_shell/desktop_wall.h"
#include "tests/support/lit_share.h"

namespace corvane::shell {
namespace {

using DesktopNet = shell_test::ClientLab;
using shell_test::OnScreen;
using shell_test::RectText;
using shell_test::WallPanes;

// The video pane the double click made a window of its own, if any.
QWidget* FullScreenPane() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && shell_test::IsVeltroWidget(w, "CVideoPaneWnd")) return w;
    }
    return nullptr;
}

TEST_F(DesktopNet, TheCamerasPictureFillsTheScreenAndEscapeBringsTheWallBack) {
    REQUIRE_NETWORK_LAB();
    ASSERT_NO_FATAL_FAILURE(StartLocalClient("TUPATH", Folder() / "snapshots"));
    MainWindow window(nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenCamera(window));
    ASSERT_TRUE(shell_test::WaitOnDesktop([&] {
        return window.windowState().testFlag(Qt::WindowMaximized) &&
               shell_test::WallFits(LiveOf(window));
    })) << shell_test::WallFits(LiveOf(window)).message();
    QWidget* wall = LiveOf(window);
    const QRect wall_before = wall->geometry();

    // The pane: its own window over the screen, showing the camera.
    ASSERT_TRUE(shell_test::PersonDoubleClicks(shell_test::OnScreen(wall).center()));
    QWidget* pane = nullptr;
    double lit = 0;
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
        pane = FullScreenPane();
        if (!pane || shell_test::OnScreen(pane) != shell_test::ScreenRect()) return false;
        lit = test_support::lit_share(pane->grab().toImage());
        return lit > 0.2;
    })) << (pane ? shell_test::RectText(shell_test::OnScreen(pane)).toStdString() : "no pane")
        << " lit " << lit;
    shell_test::SaveScreen("pane_full_screen");
    ASSERT_TRUE(shell_test::PersonPresses("Escape"));
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
        return FullScreenPane() == nullptr && shell_test::WallFits(wall) && WallLit(window) > 0.2;
    })) << shell_test::WallFits(wall).message();

    // The whole wall, from the tool strip.
    auto* strip = qobject_cast<live::ToolStrip*>(window.pages().tool_strip);
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(shell_test::PersonClicks(shell_test::OnScreen(strip->button(0)).center()));
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
        return shell_test::OnScreen(wall) == shell_test::ScreenRect() &&
               shell_test::WallFits(wall) && WallLit(window) > 0.2;
    })) << shell_test::RectText(shell_test::OnScreen(wall)).toStdString()
        << " " << shell_test::WallFits(wall).message();
    shell_test::SaveScreen("wall_full_screen");
    ASSERT_TRUE(shell_test::PersonPresses("Escape"));
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
        return window.windowState().testFlag(Qt::WindowMaximized) &&
               wall->geometry() == wall_before && shell_test::WallFits(wall) &&
               WallLit(window) > 0.2;
    })) << shell_test::WallFits(wall).message();
    shell_test::SaveScreen("wall_back");
    ASSERT_NO_FATAL_FAILURE(CloseWindow(window));
}

// A wall of one pane or of 16 (the camera menu's layouts).
class DesktopWall : public shell_test::WallLab, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        WallLab::SetUp();
        if (shell_test::ScreenRect().width() < 1920) {
            ASSERT_NO_FATAL_FAILURE(ChooseLanguage(lang::kLanTypeChinese));
        }
    }

    enum class Back { kDoubleClick, kEscape };

    // Takes `pane` (showing `camera`) over the screen with a double click,
    // then back with a second double click or Escape: over the screen it
    // shows the camera, back in its place too.
    void FullScreenAndBack(QWidget* pane, int camera, Back back, const std::string& shot) {
        const QRect place = OnScreen(pane);
        ASSERT_NO_FATAL_FAILURE(IntoFullScreen(pane, camera));
        shell_test::SaveScreen(shot + "_full_screen");
        if (back == Back::kEscape) {
            ASSERT_TRUE(shell_test::PersonPresses("Escape"));
        } else {
            ASSERT_TRUE(shell_test::PersonDoubleClicks(place.center()));
        }
        ASSERT_NO_FATAL_FAILURE(BackAt(pane, place, camera));
        shell_test::SaveScreen(shot + "_back");
    }

    std::string Shot(const char* name) const {
        return WallLab::Shot(std::string(name) + "_" + std::to_string(GetParam()));
    }
};

TEST_P(DesktopWall, ADoubleClickTakesThePlayingPaneOverTheScreenAndBack) {
    REQUIRE_NETWORK_LAB();
    ASSERT_NO_FATAL_FAILURE(StartCameras());
    MainWindow window(nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenWall(window, GetParam()));
    QWidget* pane = PaneShowing(window, 0);
    ASSERT_NE(pane, nullptr) << "no pane shows the camera";

    ASSERT_NO_FATAL_FAILURE(FullScreenAndBack(pane, 0, Back::kDoubleClick, Shot("pane_click")));
    ASSERT_NO_FATAL_FAILURE(FullScreenAndBack(pane, 0, Back::kEscape, Shot("pane_escape")));

    // The wall goes on: a person picks another pane (in a wall of one, the
    // same) and opens the other camera there; the first keeps its pane and
    // a free pane says that it shows no video.
    const std::vector<QWidget*> panes = WallPanes(LiveOf(window));
    QWidget* other = panes.size() == 1 ? pane : panes[panes[5] == pane ? 6 : 5];
    ASSERT_TRUE(shell_test::PersonClicks(OnScreen(other).center()));
    ASSERT_NO_FATAL_FAILURE(OpenCamera(window, 1, WallShare(GetParam())));
    EXPECT_EQ(PaneShowing(window, 1), other);
    if (other != pane) {
        EXPECT_EQ(PaneShowing(window, 0), pane);
        QWidget* free_pane = panes[10] == pane ? panes[11] : panes[10];
        const QRect at = OnScreen(free_pane);
        EXPECT_GT(test_support::colour_count(test_support::ScreenImage().copy(at)), 2)
            << "a free pane at " << RectText(at).toStdString() << " shows one colour";
    }
    shell_test::SaveScreen(Shot("wall_goes_on"));
    ASSERT_NO_FATAL_FAILURE(CloseWindow(window));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DesktopWall, ::testing::Values(1, 16),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Panes" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace corvane::shell
