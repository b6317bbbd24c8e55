// A pane of the client's wall over the screen, and what a person meets
// around it on a desktop with a window manager (devsim cameras on a LAN in
// network namespaces, the main window run modally as the client runs it):
// the window manager's close (Alt+F4), a modal window of the main window (the
// About box a screen reader presses, a notice that opens by itself), the
// wall's own full screen and the camera menu's One pane then Four panes.
// Each brings the pane back to its place in the wall first, and the wall
// shows the camera there again. The larger screen runs in English, the
// smaller in Chinese.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTimer>
#include <functional>
#include <ostream>
#include <string>

#include "corvane/lang/lang_table.h"
#include "corvane/live/tool_strip.h"
#include "corvane/shell/notice.h"
#include "platform/ui/notify_message_box.h"
#include "tests/corvane_shell/desktop_wall.h"
#include "tests/support/modal_window.h"

namespace corvane::shell {
namespace {

using shell_test::OnScreen;
using shell_test::RectText;
using shell_test::WallPanes;

enum class Road { kWindowManagersClose, kAboutBox, kNotice, kWallFullScreen, kOnePaneThenFour };

struct RoadCase {
    Road road;
    const char* name;
};

constexpr RoadCase kRoads[] = {
    {Road::kWindowManagersClose, "WindowManagersClose"},
    {Road::kAboutBox, "AboutBox"},
    {Road::kNotice, "Notice"},
    {Road::kWallFullScreen, "WallFullScreen"},
    {Road::kOnePaneThenFour, "OnePaneThenFour"},
};

// Named by its name in test listings.
void PrintTo(const RoadCase& c, std::ostream* os) {
    *os << c.name;
}

// What a screen reader does with a button it reached by name.
void ScreenReaderPresses(QWidget* button) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

class PaneRoads : public shell_test::WallLab, public ::testing::WithParamInterface<RoadCase> {
protected:
    void SetUp() override {
        WallLab::SetUp();
        if (shell_test::ScreenRect().width() < 1920) {
            ASSERT_NO_FATAL_FAILURE(ChooseLanguage(lang::kLanTypeChinese));
        }
    }
    void TearDown() override {
        platform::ui::set_notifier(&notices_);
        WallLab::TearDown();
    }

    // The program's real message boxes, for the notice's road.
    platform::ui::MessageBoxNotifier boxes_;

    // While a modal window is open: the pane is back in the wall and the
    // window shows over it.
    void ExpectModalOverTheWall(QWidget* pane, QWidget* modal, const std::string& shot) {
        double share = 1;
        EXPECT_TRUE(shell_test::WaitOnScreen([&](const QImage& screen) {
            share = shell_test::CameraShare(screen, OnScreen(modal), 0);
            return !pane->isWindow() && share < 0.1;
        })) << (pane->isWindow() ? "the pane is still a window; " : "")
            << "the camera over " << share << " of the modal window at "
            << RectText(OnScreen(modal)).toStdString();
        shell_test::SaveScreen(Shot(shot));
    }
};

TEST_P(PaneRoads, ThePaneComesBackToItsPlaceWithItsPicture) {
    REQUIRE_NETWORK_LAB();
    ASSERT_NO_FATAL_FAILURE(StartCameras());
    MainWindow window(nullptr);
    // Four panes, the camera in the second: a pane that One pane drops.
    ASSERT_NO_FATAL_FAILURE(OpenWall(window, 4, 1));
    QWidget* pane = PaneShowing(window, 0);
    ASSERT_NE(pane, nullptr) << "no pane shows the camera";
    ASSERT_EQ(pane, WallPanes(LiveOf(window)).at(1));
    const QRect place = OnScreen(pane);
    ASSERT_NO_FATAL_FAILURE(IntoFullScreen(pane, 0));
    const std::string name = std::string("pane_road_") + GetParam().name;
    shell_test::SaveScreen(Shot(name + "_full_screen"));

    auto* strip = qobject_cast<live::ToolStrip*>(window.pages().tool_strip);
    ASSERT_NE(strip, nullptr);
    switch (GetParam().road) {
        case Road::kWindowManagersClose:
            // The keyboard's: Alt+F4 goes to the window that has it.
            ASSERT_TRUE(shell_test::WaitOnDesktop([&] { return pane->isActiveWindow(); }));
            ASSERT_TRUE(shell_test::PersonPresses("alt+F4"));
            break;
        case Road::kAboutBox:
            ASSERT_NO_FATAL_FAILURE(test_support::WhileModalOpen(
                &window, [&] { ScreenReaderPresses(window.about_button()); },
                [&](QWidget* box) { ExpectModalOverTheWall(pane, box, name + "_open"); }, "Escape",
                shell_test::kDesktopWaitMs));
            break;
        case Road::kNotice: {
            // The one the settings page shows once the language is saved.
            platform::ui::set_notifier(&boxes_);
            ASSERT_NO_FATAL_FAILURE(test_support::WhileModalOpen(
                &window,
                [&] {
                    QTimer::singleShot(0, &window,
                                       [&] { ShowInfoNotice("TabLanDlg.FOFlanSuc", &window); });
                },
                [&](QWidget* box) { ExpectModalOverTheWall(pane, box, name + "_open"); }, "Return",
                shell_test::kDesktopWaitMs));
            platform::ui::set_notifier(&notices_);
            break;
        }
        case Road::kWallFullScreen: {
            // The wall takes the screen with the pane in its place.
            ASSERT_NO_FATAL_FAILURE(ScreenReaderPresses(strip->button(0)));
            QWidget* wall = LiveOf(window);
            double share = 0;
            EXPECT_TRUE(shell_test::WaitOnScreen([&](const QImage& screen) {
                share = shell_test::CameraShare(screen, OnScreen(pane), 0);
                return !pane->isWindow() && OnScreen(wall) == shell_test::ScreenRect() &&
                       share > 0.9;
            })) << (pane->isWindow() ? "the pane is still a window; " : "")
                << "the wall at " << RectText(OnScreen(wall)).toStdString() << ", the camera over "
                << share << " of the pane";
            shell_test::SaveScreen(Shot(name + "_wall"));
            ASSERT_TRUE(shell_test::PersonPresses("Escape"));
            break;
        }
        case Road::kOnePaneThenFour:
            // The pane's cell goes: it comes back, hidden with the other
            // panes past the layout.
            strip->RunCommand(live::kCmdPanes1);
            EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
                return !pane->isWindow() && !pane->isVisible() &&
                       WallPanes(LiveOf(window)).size() == 1;
            })) << (pane->isWindow() ? "the pane is still a window" : "")
                << (pane->isVisible() ? ", shown" : ", hidden") << "; "
                << WallPanes(LiveOf(window)).size() << " panes in the wall";
            shell_test::SaveScreen(Shot(name + "_one"));
            strip->RunCommand(live::kCmdPanes4);
            break;
    }
    ASSERT_NO_FATAL_FAILURE(BackAt(pane, place, 0));
    shell_test::SaveScreen(Shot(name + "_back"));
    ASSERT_NO_FATAL_FAILURE(CloseWindow(window));
}

INSTANTIATE_TEST_SUITE_P(Roads, PaneRoads, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<RoadCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace corvane::shell
