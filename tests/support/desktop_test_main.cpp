// The tests run on a desktop of their own: a virtual X server of the size the
// program was built for, with openbox managing it, and Qt's X platform, so
// windows are maximized, made full screen and given the keyboard by a real
// window manager. Listing the tests starts nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/support/x_desktop.h"

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    std::unique_ptr<test_support::XDesktop> desktop;
    if (!listing) {
        desktop =
            std::make_unique<test_support::XDesktop>(CORVANE_DESKTOP_WIDTH, CORVANE_DESKTOP_HEIGHT);
        if (!desktop->ok()) {
            std::fprintf(stderr, "no desktop: %s\n", desktop->error().c_str());
            return 1;
        }
        ::setenv("DISPLAY", desktop->display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
