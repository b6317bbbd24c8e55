// The facade over the real video control in a host window that runs
// modally, as the client's main window does, on a desktop with a window
// manager (tests/support/x_desktop.h), a devsim camera in a network
// namespace beside it whose picture is one colour the control never paints
// itself: what the desktop tests of the facade share.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>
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

namespace facade_test {

namespace am = platform::automation;

inline constexpr const char* kSerial = "FD0000000001";
inline constexpr const char* kLink = "LocalFD0000000001";
inline constexpr const char* kPassword = "devpass";
// The camera's picture: one colour the control never paints itself.
inline constexpr QRgb kCameraColour = qRgb(208, 32, 144);
inline constexpr QSize kPicture(640, 360);
// Long enough for a window manager and a camera on a busy machine; a real
// fault never ends the wait.
inline constexpr int kWaitMs = 30000;

inline std::string bin_dir() {
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return bin ? bin : ".";
}

inline bool WaitOnScreen(const std::function<bool(const QImage& screen)>& done) {
    return test_support::WaitOnScreen(done, kWaitMs);
}

inline std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// How much of the picture's room in `area` of the screen shows the camera.
inline double CameraShare(const QImage& screen, const QRect& area) {
    return test_support::colour_share(screen, test_support::fitted_rect(area, kPicture),
                                      kCameraColour);
}

// The video control's panes shown in `wall` (its widgets have no
// meta-object of their own, so the C++ type tells).
inline std::vector<QWidget*> Panes(QWidget* wall) {
    std::vector<QWidget*> panes;
    for (QWidget* w : wall->findChildren<QWidget*>())
        if (std::string(typeid(*w).name()).find("CVideoPaneWnd") != std::string::npos &&
            w->isVisibleTo(wall))
            panes.push_back(w);
    return panes;
}

// The facade in a host, a camera beside it.
class FacadeHost : public ::testing::Test {
protected:
    // The lab, the camera and the host with the facade in a wall of `panes`.
    void Open(int32_t panes) {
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
        OffGui([this, panes] {
            am::call(*facade_, ombrel::kSetInit, 0);
            am::call(*facade_, ombrel::kShowWindow, panes);
        });
    }

    void TearDown() override {
        facade_.reset();
        delete host_.data();
        delete other_host_.data();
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

    // Asks the facade to play the camera in `pane`.
    void PlayIn(int32_t pane) {
        OffGui([this, pane] {
            am::put(*facade_, ombrel::kUrl, std::string(kLink));
            am::put(*facade_, ombrel::kUser, std::string("admin"));
            am::put(*facade_, ombrel::kPwd, std::string(kPassword));
            am::call(*facade_, ombrel::kPlayIndex, pane);
        });
    }

    // Plays the camera in `pane` and waits for the pane that shows it.
    QWidget* Play(int32_t pane) {
        PlayIn(pane);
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

    // The host moves the facade into a window of the same kind and deletes
    // the first.
    void MoveToOtherHost() {
        other_host_ = new QDialog;
        other_host_->setWindowModality(Qt::ApplicationModal);
        other_host_->resize(host_->size());
        auto* layout = new QVBoxLayout(other_host_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(facade_->widget());
        other_host_->show();
        delete host_.data();
    }

    test_support::TempDir dir_;
    std::unique_ptr<netlab::Lab> lab_;
    std::unique_ptr<netlab::Process> camera_;
    std::unique_ptr<test_support::ThreadInNamespace> inside_;
    QPointer<QDialog> host_;
    QPointer<QDialog> other_host_;  // made by MoveToOtherHost
    std::unique_ptr<am::Dispatch> facade_;
};

}  // namespace facade_test
