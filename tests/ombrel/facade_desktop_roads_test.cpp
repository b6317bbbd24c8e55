// What happens around a pane over the screen, and around the whole wall over
// the screen (SetInit's full-screen mode), through the facade in a modal
// host on a desktop with a window manager, the camera playing in pane 5 of
// a wall of 16: another pane asked to show the camera (a swap), One pane
// then 16, the camera stopped, the wall's own full screen, the host moving
// the facade into another window and deleting the first; for the wall, the
// window manager's close (Alt+F4), Escape, a modal window of the host, the
// host resized and moved. Each brings the pane, or the wall, back to its
// place first, and the wall shows the camera again; nothing crashes.
#include <QMessageBox>
#include <QTimer>
#include <ostream>

#include "tests/ombrel/facade_host.h"
#include "tests/support/modal_window.h"

namespace {

using namespace facade_test;
using test_support::OnScreen;
using test_support::ScreenRect;

constexpr int32_t kPane = 5;
constexpr int32_t kOtherPane = 6;

enum class Road {
    // A pane over the screen.
    kSwap,
    kOnePaneThen16,
    kCameraStopped,
    kWallFullScreen,
    kHostMoved,
    // The wall over the screen.
    kWallWindowManagersClose,
    kWallEscape,
    kWallModalWindow,
    kWallHostResized,
    kWallHostMoved,
};

struct RoadCase {
    Road road;
    const char* name;
};

constexpr RoadCase kRoads[] = {
    {Road::kSwap, "Swap"},
    {Road::kOnePaneThen16, "OnePaneThen16"},
    {Road::kCameraStopped, "CameraStopped"},
    {Road::kWallFullScreen, "WallFullScreen"},
    {Road::kHostMoved, "HostMoved"},
    {Road::kWallWindowManagersClose, "WallWindowManagersClose"},
    {Road::kWallEscape, "WallEscape"},
    {Road::kWallModalWindow, "WallModalWindow"},
    {Road::kWallHostResized, "WallHostResized"},
    {Road::kWallHostMoved, "WallHostMoved"},
};

// Named by its name in test listings.
void PrintTo(const RoadCase& c, std::ostream* os) {
    *os << c.name;
}

bool OfTheWall(Road road) {
    return road >= Road::kWallWindowManagersClose;
}

class FacadeRoads : public FacadeHost, public ::testing::WithParamInterface<RoadCase> {
protected:
    void SetUp() override {
        REQUIRE_NETWORK_LAB();
        ASSERT_NO_FATAL_FAILURE(Open(16));
    }

    // The whole wall (the split view holding `pane`) over the screen,
    // showing the camera in the pane.
    void WallIntoFullScreen(QWidget* wall, QWidget* pane) {
        OffGui([&] { am::call(*facade_, ombrel::kSetInit, ombrel::kSetInitFullScreen); });
        double share = 0;
        ASSERT_TRUE(WaitOnScreen([&](const QImage& screen) {
            share = CameraShare(screen, OnScreen(pane));
            return !pane->isWindow() && wall->isWindow() && OnScreen(wall) == ScreenRect() &&
                   share > 0.9;
        })) << (pane->isWindow() ? "the pane is a window; " : "")
            << (wall->isWindow() ? "the wall at " : "the wall in its host at ")
            << Text(OnScreen(wall)) << ", the camera over " << share << " of the pane";
    }

    // `pane` back in `wall` in `host`, the pane at `place` (or anywhere in
    // the host when `place` is empty), showing the camera.
    void InTheWall(QWidget* wall, QWidget* pane, QWidget* host, const QRect& place) {
        double share = 0;
        ASSERT_TRUE(WaitOnScreen([&](const QImage& screen) {
            share = CameraShare(screen, OnScreen(pane));
            const bool placed =
                place.isEmpty() ? OnScreen(host).contains(OnScreen(pane)) : OnScreen(pane) == place;
            return !pane->isWindow() && !wall->isWindow() && pane->window() == host &&
                   pane->isVisible() && placed && share > 0.9;
        })) << (pane->isWindow() ? "the pane is a window; " : "")
            << (wall->isWindow() ? "the wall is a window; " : "") << "the pane at "
            << Text(OnScreen(pane)) << " (wanted " << Text(place) << ") in "
            << (pane->window() == host ? "the host" : "another window") << ", the camera over "
            << share << " of it";
    }

    std::string Shot(const std::string& what) const {
        return std::string("facade_road_") + GetParam().name + "_" + what;
    }
};

TEST_P(FacadeRoads, TheWallShowsTheCameraAgain) {
    const Road road = GetParam().road;
    QWidget* pane = Play(kPane);
    ASSERT_NE(pane, nullptr) << "no pane shows the camera";
    ASSERT_EQ(Panes(facade_->widget()).at(kPane), pane);
    QWidget* wall = pane->parentWidget();
    QRect place = OnScreen(pane);
    const QRect other_place = OnScreen(Panes(facade_->widget()).at(kOtherPane));
    if (OfTheWall(road)) {
        ASSERT_NO_FATAL_FAILURE(WallIntoFullScreen(wall, pane));
    } else {
        ASSERT_NO_FATAL_FAILURE(IntoFullScreen(pane));
    }
    test_support::SaveScreen(Shot("full_screen"));

    QWidget* host = host_;
    switch (road) {
        case Road::kSwap:
            // The camera goes to the other pane's place.
            ASSERT_NO_FATAL_FAILURE(PlayIn(kOtherPane));
            place = other_place;
            break;
        case Road::kOnePaneThen16:
            // The pane's cell goes: back, it hides with the panes past the
            // layout.
            OffGui([&] { am::call(*facade_, ombrel::kShowWindow, 1); });
            EXPECT_TRUE(test_support::RunEventsUntil(
                [&] { return !pane->isWindow() && !pane->isVisible(); }, kWaitMs))
                << (pane->isWindow() ? "a window" : "in the wall")
                << (pane->isVisible() ? ", shown" : ", hidden");
            test_support::SaveScreen(Shot("one"));
            OffGui([&] { am::call(*facade_, ombrel::kShowWindow, 16); });
            break;
        case Road::kCameraStopped: {
            // Back and free, it says that it shows no video; played again, it
            // shows the camera.
            OffGui([&] { am::call(*facade_, ombrel::kStopIndex, kPane); });
            EXPECT_TRUE(WaitOnScreen([&](const QImage& screen) {
                return !pane->isWindow() && OnScreen(pane) == place &&
                       CameraShare(screen, place) < 0.1 &&
                       test_support::colour_count(screen.copy(place)) > 2;
            })) << (pane->isWindow() ? "a window at " : "in the wall at ")
                << Text(OnScreen(pane));
            test_support::SaveScreen(Shot("stopped"));
            EXPECT_EQ(Play(kPane), pane);
            break;
        }
        case Road::kWallFullScreen:
            // The wall takes the screen with the pane in it; Escape brings
            // the wall back.
            ASSERT_NO_FATAL_FAILURE(WallIntoFullScreen(wall, pane));
            test_support::SaveScreen(Shot("wall"));
            ASSERT_TRUE(
                test_support::RunEventsUntil([&] { return wall->isActiveWindow(); }, kWaitMs));
            ASSERT_TRUE(test_support::PersonPresses("Escape"));
            break;
        case Road::kHostMoved:
        case Road::kWallHostMoved:
            // Then a layout call, as a host makes after moving the control.
            MoveToOtherHost();
            host = other_host_;
            place = QRect();
            OffGui([&] { am::call(*facade_, ombrel::kShowWindow, 16); });
            break;
        case Road::kWallWindowManagersClose:
        case Road::kWallEscape:
            // The keyboard's: to the window that has it.
            ASSERT_TRUE(
                test_support::RunEventsUntil([&] { return wall->isActiveWindow(); }, kWaitMs));
            ASSERT_TRUE(
                test_support::PersonPresses(road == Road::kWallEscape ? "Escape" : "alt+F4"));
            break;
        case Road::kWallModalWindow:
            // A notice of the host: the wall is back under it.
            ASSERT_NO_FATAL_FAILURE(test_support::WhileModalOpen(
                host_,
                [&] {
                    QTimer::singleShot(0, host_, [&] {
                        QMessageBox::information(host_, QStringLiteral("Host"),
                                                 QStringLiteral("A notice of the host"));
                    });
                },
                [&](QWidget* box) {
                    double share = 1;
                    EXPECT_TRUE(WaitOnScreen([&](const QImage& screen) {
                        share = CameraShare(screen, OnScreen(box));
                        return !wall->isWindow() && share < 0.1;
                    })) << (wall->isWindow() ? "the wall is still a window; " : "")
                        << "the camera over " << share << " of the notice";
                    test_support::SaveScreen(Shot("open"));
                },
                "Return", kWaitMs));
            break;
        case Road::kWallHostResized: {
            // Over the screen the wall stays so; back, it fills the host as
            // the host is now.
            host_->resize(host_->width() - 200, host_->height() - 100);
            EXPECT_TRUE(WaitOnScreen([&](const QImage& screen) {
                return wall->isWindow() && OnScreen(wall) == ScreenRect() &&
                       CameraShare(screen, OnScreen(pane)) > 0.9;
            })) << (wall->isWindow() ? "the wall at " : "the wall in its host at ")
                << Text(OnScreen(wall));
            test_support::SaveScreen(Shot("resized"));
            ASSERT_TRUE(
                test_support::RunEventsUntil([&] { return wall->isActiveWindow(); }, kWaitMs));
            ASSERT_TRUE(test_support::PersonPresses("Escape"));
            place = QRect();
            ASSERT_TRUE(test_support::RunEventsUntil(
                [&] {
                    return !wall->isWindow() && wall->geometry() == wall->parentWidget()->rect();
                },
                kWaitMs))
                << "the wall at " << Text(wall->geometry()) << " in "
                << Text(wall->parentWidget()->rect());
            break;
        }
    }
    ASSERT_NO_FATAL_FAILURE(InTheWall(wall, pane, host, place));
    test_support::SaveScreen(Shot("back"));
}

INSTANTIATE_TEST_SUITE_P(Roads, FacadeRoads, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<RoadCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
