// The facade over the real video control in a host window that runs
// modally, as the client's main window does, on a desktop with a window
// manager (tests/support/x_desktop.h), a devsim camera in a network
// namespace playing in one of its panes: a person's double click takes the
// pane over the whole screen and a second one (or Escape) brings it back into
// the wall with its picture, in a wall of one pane and of 16; the camera
// stopped and played again shows again; the host closed while the pane is
// over the screen takes the pane with it. The whole wall over the screen
// shows its camera over the host too, and goes with the host.
#include "tests/ombrel/facade_host.h"

namespace {

using namespace facade_test;

class FacadeDesktop : public FacadeHost, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        REQUIRE_NETWORK_LAB();
        ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    }

    std::string Shot(const char* name) const {
        return std::string("facade_") + name + "_" + std::to_string(GetParam());
    }
};

TEST_P(FacadeDesktop, ADoubleClickTakesThePlayingPaneOverTheScreenAndBack) {
    // In a wall of 16, a pane inside it rather than the first.
    const int32_t index = GetParam() == 1 ? 0 : 5;
    QWidget* pane = Play(index);
    ASSERT_NE(pane, nullptr) << "no pane shows the camera";
    EXPECT_EQ(Panes(facade_->widget()).at(static_cast<size_t>(index)), pane);
    const QRect place = test_support::OnScreen(pane);

    ASSERT_NO_FATAL_FAILURE(IntoFullScreen(pane));
    test_support::SaveScreen(Shot("full_screen"));
    ASSERT_TRUE(test_support::PersonDoubleClicks(test_support::ScreenRect().center()));
    ASSERT_NO_FATAL_FAILURE(BackAt(pane, place));
    test_support::SaveScreen(Shot("back"));

    ASSERT_NO_FATAL_FAILURE(IntoFullScreen(pane));
    ASSERT_TRUE(test_support::PersonPresses("Escape"));
    ASSERT_NO_FATAL_FAILURE(BackAt(pane, place));

    // Stopped, the pane says that it shows no video; played again, it shows
    // the camera where it did.
    OffGui([&] { am::call(*facade_, ombrel::kStopIndex, index); });
    EXPECT_TRUE(WaitOnScreen([&](const QImage& screen) {
        return CameraShare(screen, place) < 0.1 &&
               test_support::colour_count(screen.copy(place)) > 2;
    })) << "the stopped pane";
    EXPECT_EQ(Play(index), pane);

    // The host window goes, with the facade inside it, while the pane is
    // over the screen: the pane goes with them.
    ASSERT_NO_FATAL_FAILURE(IntoFullScreen(pane));
    QPointer<QWidget> watched(pane);
    (void)facade_.release();  // a child of the host, which deletes it
    delete host_.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

// The whole wall taken over the screen (SetInit's full-screen mode, which
// nothing in the facade undoes) shows the camera over the modal host too.
TEST_P(FacadeDesktop, TheWallOverTheScreenShowsItsCamera) {
    const int32_t index = GetParam() == 1 ? 0 : 5;
    QWidget* pane = Play(index);
    ASSERT_NE(pane, nullptr) << "no pane shows the camera";
    const QRect place = test_support::OnScreen(pane);
    OffGui([&] { am::call(*facade_, ombrel::kSetInit, ombrel::kSetInitFullScreen); });
    double share = 0;
    EXPECT_TRUE(WaitOnScreen([&](const QImage& screen) {
        share = CameraShare(screen, test_support::OnScreen(pane));
        return test_support::OnScreen(pane) != place && share > 0.9;
    })) << "the camera over "
        << share << " of its pane at " << Text(test_support::OnScreen(pane));
    test_support::SaveScreen(Shot("wall_full_screen"));
    // The host window goes with the facade inside it: the view goes too.
    QPointer<QWidget> watched(pane);
    (void)facade_.release();  // a child of the host, which deletes it
    delete host_.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

INSTANTIATE_TEST_SUITE_P(Layouts, FacadeDesktop, ::testing::Values(1, 16),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Panes" + std::to_string(info.param);
                         });

}  // namespace
