// The wall of the client's main window on a desktop of its own, showing
// devsim cameras whose pictures are each one colour of their own (which the
// program never paints itself), so the screen tells which camera shows
// where: the main window run modally as the client runs it, a pane taken
// over the screen by a person's double click, and the checks that it shows
// its camera there and back in its place.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "corvane/live/tool_strip.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/corvane_shell/desktop.h"
#include "tests/corvane_shell/wall_fits.h"
#include "tests/support/picture_colours.h"

namespace shell_test {

inline constexpr QRgb kCameraColours[] = {qRgb(208, 32, 144), qRgb(240, 200, 16)};

// The lavfi source of a camera's one-colour picture.
inline std::string ColourSource(QRgb colour) {
    return "color=c=0x" +
           QString::number(colour & 0xFFFFFFu, 16).rightJustified(6, '0').toStdString();
}

// How much of the picture's room in `area` of the screen shows `camera`.
inline double CameraShare(const QImage& screen, const QRect& area, int camera) {
    return test_support::colour_share(screen, test_support::fitted_rect(area, kCameraPicture),
                                      kCameraColours[camera]);
}

inline bool WaitOnScreen(const std::function<bool(const QImage& screen)>& done) {
    return test_support::WaitOnScreen(done, kDesktopWaitMs);
}

class WallLab : public ClientLab {
protected:
    // Two cameras, the first one magenta, the second yellow.
    void StartCameras() {
        ASSERT_NO_FATAL_FAILURE(
            StartLocalClient("TUPATH", Folder() / "snapshots", 2,
                             {ColourSource(kCameraColours[0]), ColourSource(kCameraColours[1])}));
    }

    // The window as the client shows it (QDialog::exec: modal to the whole
    // program), maximized, in a wall of `panes` (the camera menu's layouts:
    // 1, 4 or 16), the first camera playing in the pane at `at` of the wall
    // (chosen by a person's click first).
    void OpenWall(corvane::shell::MainWindow& window, int panes, size_t at = 0) {
        window.setWindowModality(Qt::ApplicationModal);
        window.show();
        auto* strip = qobject_cast<corvane::live::ToolStrip*>(window.pages().tool_strip);
        ASSERT_NE(strip, nullptr);
        if (panes != 1)
            strip->RunCommand(panes == 4 ? corvane::live::kCmdPanes4 : corvane::live::kCmdPanes16);
        ASSERT_TRUE(WaitOnDesktop([&] {
            return window.windowState().testFlag(Qt::WindowMaximized) &&
                   static_cast<int>(WallPanes(LiveOf(window)).size()) == panes;
        })) << WallPanes(LiveOf(window)).size()
            << " panes";
        if (at != 0) {
            ASSERT_TRUE(PersonClicks(OnScreen(WallPanes(LiveOf(window))[at]).center()));
        }
        ASSERT_NO_FATAL_FAILURE(OpenCamera(window, 0, WallShare(panes)));
    }

    // Waits for the visible pane that shows `camera` on the screen.
    QWidget* PaneShowing(corvane::shell::MainWindow& window, int camera) {
        QWidget* found = nullptr;
        WaitOnScreen([&](const QImage& screen) {
            for (QWidget* pane : WallPanes(LiveOf(window)))
                if (CameraShare(screen, OnScreen(pane), camera) > 0.9) found = pane;
            return found != nullptr;
        });
        return found;
    }

    // A person's double click on `pane` (showing `camera`) takes it over the
    // screen, where it shows the camera.
    void IntoFullScreen(QWidget* pane, int camera) {
        ASSERT_TRUE(PersonDoubleClicks(OnScreen(pane).center()));
        double share = 0;
        ASSERT_TRUE(WaitOnScreen([&](const QImage& screen) {
            share = CameraShare(screen, ScreenRect(), camera);
            return pane->isWindow() && OnScreen(pane) == ScreenRect() && share > 0.9;
        })) << (pane->isWindow() ? "a window at " : "in the wall at ")
            << RectText(OnScreen(pane)).toStdString() << ", the camera over " << share
            << " of the screen";
    }

    // Waits for `pane` back in the wall at `place`, showing `camera` there.
    void BackAt(QWidget* pane, const QRect& place, int camera) {
        double share = 0;
        ASSERT_TRUE(WaitOnScreen([&](const QImage& screen) {
            share = CameraShare(screen, place, camera);
            return !pane->isWindow() && OnScreen(pane) == place && share > 0.9;
        })) << (pane->isWindow() ? "a window at " : "in the wall at ")
            << RectText(OnScreen(pane)).toStdString() << " (was " << RectText(place).toStdString()
            << "), the camera over " << share << " of its place";
    }

    // Of the wall, what one camera's picture lights at least.
    static double WallShare(int panes) { return 0.5 / panes; }

    // A screenshot's name: `name`, then the screen's size.
    static std::string Shot(const std::string& name) {
        const QSize s = ScreenRect().size();
        return name + "_" + std::to_string(s.width()) + "x" + std::to_string(s.height());
    }
};

}  // namespace shell_test
