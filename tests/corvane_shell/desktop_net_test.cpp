// The wall showing a devsim camera (on a LAN in network namespaces) on a
// desktop with a window manager, driven through the X server as a person
// drives it: a double click takes the camera's pane over the whole screen
// and Escape brings it back into the wall; the tool strip's full screen
// shows the picture over the whole screen and Escape brings the maximized
// window back.
#include <QApplication>

#include "corvane/controls/png_button.h"
#include "corvane/live/tool_strip.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/corvane_shell/desktop.h"
#include "tests/corvane_shell/wall_fits.h"
#include "tests/support/lit_share.h"

namespace corvane::shell {
namespace {

using DesktopNet = shell_test::ClientLab;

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
    ASSERT_TRUE(shell_test::PersonClicks(shell_test::OnScreen(wall).center(), 2));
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

}  // namespace
}  // namespace corvane::shell
