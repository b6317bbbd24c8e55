// The facade over the real video control in a host window that runs
// modally, as the client's main window does, on a desktop with a window
// manager (tests/support/x_desktop.h), a devsim camera in a network
// namespace playing in one of its panes: a person's double click takes the
// pane over the whole screen and a second one (or Escape) brings it back into
// the wall with its picture, in a wall of one pane and of 16; the camera
// stopped and played again shows again; the host closed while the pane is
// over the screen takes the pane with it. The whole wall over the screen
// shows its camera over the host too, and goes with the host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "ombrel/ombrel.h"
#include "platform/automation/automation.h"
#include "tests/support/desktop_person.h"
#include "tests/support/files.h"
#include "tests/support/gui_events.h"
#include "tests/support/h264_clips.h"
#include "tests/support/network_lab.h"
#include "tests/support/picture_colours.h"
#include "tests/support/thread_in_namespace.h"
#include "tests/support/wait.h"

namespace {

namespace am = platform::automation;

constexpr const char* kSerial = "FD0000000001";
constexpr const char* kLink = "LocalFD0000000001";
constexpr const char* kPassword = "devpass";
// The camera's picture: one colour the control never paints itself.
constexpr QRgb kCameraColour = qRgb(208, 32, 144);
constexpr QSize kPicture(640, 360);
// Long enough for a window manager and a camera on a busy machine; a real
// fault never ends the wait.
constexpr int kWaitMs = 30000;

std::string bin_dir() {
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return bin ? bin : ".";
}

bool WaitOnScreen(const std::function<bool(const QImage& screen)>& done) {
    return test_support::WaitOnScreen(done, kWaitMs);
}

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// How much of the picture's room in `area` of the screen shows the camera.
double CameraShare(const QImage& screen, const QRect& area) {
    return test_support::colour_share(screen, test_support::fitted_rect(area, kPicture),
                                      kCameraColour);
}

// The video control's panes shown in `wall` (its widgets have no
// meta-object of their own, so the C++ type tells).
std::vector<QWidget*> Panes(QWidget* wall) {
    std::vector<QWidget*> panes;
    for (QWidget* w : wall->findChildren<QWidget*>())
        if (std::string(typeid(*w).name()).find("CVideoPaneWnd") != std::string::npos &&
            w->isVisibleTo(wall))
            panes.push_back(w);
    return panes;
}

class FacadeDesktop : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        REQUIRE_NETWORK_LAB();
        std::string error;
        netlab::LabOptions options = netlab::LabOptions::lan(1);
        options.prefix = netlab::Lab::unique_prefix() + "fd";
        lab_ = netlab::Lab::up(options, &error);
        ASSERT_TRUE(lab_) << error;
        const std::string log = (dir_ / "devsim.log").string();
        test_support::ClipOptions clip;
        clip.width = kPicture.width();
        clip.height = kPicture.height();
        clip.frames = 250;
        clip.source = "color=c=0xd02090";
        camera_ = lab_->spawn("dev1",
                              {bin_dir() + "/devsim", "--no-ctp", "--discovery", "--discovery-ip",
                               lab_->value("DEV1_IP"), "--p2p", "--serial", kSerial, "--password",
                               kPassword, "--p2p-clip", test_support::h264_clip(clip)},
                              log);
        ASSERT_TRUE(camera_);
        ASSERT_TRUE(test_support::wait_until(
            [&] { return test_support::read_text(log).find("p2p port") != std::string::npos; },
            20000))
            << test_support::read_text(log);
        inside_ = std::make_unique<test_support::ThreadInNamespace>(lab_->netns("client"));
        ASSERT_TRUE(inside_->entered());
        ASSERT_NE(dlopen((bin_dir() + "/../lib/libombrel.so").c_str(), RTLD_NOW | RTLD_LOCAL),
                  nullptr)
            << dlerror();

        // The host: a dialog run modally, as the client runs its main window.
        host_ = new QDialog;
        host_->setWindowModality(Qt::ApplicationModal);
        host_->resize(1200, 800);
        facade_ = am::ClassRegistry::process().create(ombrel::kProgId);
        ASSERT_NE(facade_, nullptr);
        auto* layout = new QVBoxLayout(host_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(facade_->widget());
        host_->show();
        OffGui([this] {
            am::call(*facade_, ombrel::kSetInit, 0);
            am::call(*facade_, ombrel::kShowWindow, GetParam());
        });
    }

    void TearDown() override {
        facade_.reset();
        delete host_.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        inside_.reset();
        camera_.reset();
        lab_.reset();
    }

    // Runs facade calls on a thread of their own, as the client does (they
    // may wait on the network), serving the GUI thread meanwhile.
    void OffGui(const std::function<void()>& calls) {
        std::atomic<bool> done{false};
        std::thread caller([&] {
            calls();
            done = true;
        });
        const bool ended = test_support::RunEventsUntil([&] { return done.load(); }, 120000);
        caller.join();
        ASSERT_TRUE(ended);
    }

    // Plays the camera in `pane` and waits for the pane that shows it.
    QWidget* Play(int32_t pane) {
        OffGui([this, pane] {
            am::put(*facade_, ombrel::kUrl, std::string(kLink));
            am::put(*facade_, ombrel::kUser, std::string("admin"));
            am::put(*facade_, ombrel::kPwd, std::string(kPassword));
            am::call(*facade_, ombrel::kPlayIndex, pane);
        });
        QWidget* found = nullptr;
        WaitOnScreen([&](const QImage& screen) {
            for (QWidget* p : Panes(facade_->widget()))
                if (CameraShare(screen, test_support::OnScreen(p)) > 0.9) found = p;
            return found != nullptr;
        });
        return found;
    }

    // A double click on `pane` takes it over the screen, showing the camera.
    void IntoFullScreen(QWidget* pane) {
        ASSERT_TRUE(test_support::PersonDoubleClicks(test_support::OnScreen(pane).center()));
        double share = 0;
        ASSERT_TRUE(WaitOnScreen([&](const QImage& screen) {
            share = CameraShare(screen, test_support::ScreenRect());
            return pane->isWindow() && test_support::OnScreen(pane) == test_support::ScreenRect() &&
                   share > 0.9;
        })) << (pane->isWindow() ? "a window" : "in the wall")
            << ", the camera over " << share << " of the screen";
    }

    // Back at `place` with its picture.
    void BackAt(QWidget* pane, const QRect& place) {
        double share = 0;
        ASSERT_TRUE(WaitOnScreen([&](const QImage& screen) {
            share = CameraShare(screen, place);
            return !pane->isWindow() && test_support::OnScreen(pane) == place && share > 0.9;
        })) << (pane->isWindow() ? "a window" : "in the wall")
            << ", the camera over " << share << " of its place";
    }

    std::string Shot(const char* name) const {
        return std::string("facade_") + name + "_" + std::to_string(GetParam());
    }

    test_support::TempDir dir_;
    std::unique_ptr<netlab::Lab> lab_;
    std::unique_ptr<netlab::Process> camera_;
    std::unique_ptr<test_support::ThreadInNamespace> inside_;
    QPointer<QDialog> host_;
    std::unique_ptr<am::Dispatch> facade_;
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
