// The monitor lookup on an offscreen platform of two screens side by side:
// a window on one screen gives that screen, a window across both or off
// both gives none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <string>

#include "pravik/display/monitor_lookup.h"
#include "tests/support/files.h"

namespace {

using pravik::MonitorMatch;

struct MonitorCase {
    QRect window;
    MonitorMatch match;
    int screen;  // index in QGuiApplication::screens(), -1 for none
};

class MonitorLookupTest : public testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorLookupTest, FindsTheScreenThatHoldsTheWindow) {
    const MonitorCase c = GetParam();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const pravik::MonitorInfo info = pravik::find_window_monitor_info(c.window);
    EXPECT_EQ(info.match, c.match);
    // Without a match the result carries no screen, an empty rectangle and an empty name, so a
    // caller has to look at match or screen first.
    if (c.screen < 0) {
        EXPECT_EQ(info.screen, nullptr);
        EXPECT_TRUE(info.rect.isEmpty());
        EXPECT_TRUE(info.name.isEmpty());
        return;
    }
    QScreen* screen = QGuiApplication::screens().at(c.screen);
    EXPECT_EQ(info.screen, screen);
    EXPECT_EQ(info.rect, screen->geometry());
    EXPECT_EQ(info.name, screen->name());
}

// The screens cover x from 0 to 800 and from 800 to 1600. Windows spanning 10 to 330 and 900 to
// 1220 lie inside one of them, 700 to 1020 crosses the edge at 800, and 2000 starts beyond both.
INSTANTIATE_TEST_SUITE_P(
    TwoScreens, MonitorLookupTest,
    testing::Values(MonitorCase{QRect(10, 10, 320, 240), MonitorMatch::kScreen, 0},
                    MonitorCase{QRect(900, 100, 320, 240), MonitorMatch::kScreen, 1},
                    MonitorCase{QRect(700, 100, 320, 240), MonitorMatch::kNone, -1},  // across
                    MonitorCase{QRect(2000, 100, 320, 240), MonitorMatch::kNone, -1}),
    [](const testing::TestParamInfo<MonitorCase>& info) {
        return "case" + std::to_string(info.index);
    });

}  // namespace

int main(int argc, char** argv) {
    const std::string config = test_support::scratch_path("two_screens.json");
    test_support::write_text(
        config,
        R"({"screens": [)"
        R"({"name": "left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96},)"
        R"({"name": "right", "x": 800, "y": 0, "width": 800, "height": 600, "logicalDpi": 96})"
        R"(]})");
    // The platform plugin takes its configuration while QApplication is constructed, so the file
    // and the variable must both be in place before that. Set later, they would not give the two
    // screens that the cases count on.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.c_str());
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
