// The facade's members with logic of their own: the play builders, SetInit,
// ShowWindow's pane counts and the host dialog's size.
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "ombrel/video_dispids.h"
#include "platform/base/handles.h"
#include "tests/ombrel/facade_fixture.h"

namespace ombrel_test {
namespace {

using am::Variant;

// One pane count and the two arguments, if any, that ShowWindow must pass to method 29. Mostly
// they multiply to the count, as 9 by 12 for 108, but 0 asks for 1 by 1 just as 1 does, and 6 asks
// for 1 and 0.
struct GridCase {
    int32_t panes;
    std::optional<std::pair<int32_t, int32_t>> grid;  // nullopt: nothing called
};

TEST_F(FacadeTest, ShowWindowAsksForTheSplitLayout) {
    init();
    const GridCase cases[] = {
        {0, {{1, 1}}},       {1, {{1, 1}}},     {4, {{2, 2}}},     {6, {{1, 0}}},
        {9, {{3, 3}}},       {16, {{4, 4}}},    {36, {{6, 6}}},    {64, {{8, 8}}},
        {108, {{9, 12}}},    {5, std::nullopt}, {2, std::nullopt}, {-1, std::nullopt},
        {100, std::nullopt},
    };
    for (const GridCase& c : cases) {
        log.calls.clear();
        // The answer is true even for a count with no layout, such as 5 or -1, so a script can't
        // tell from it whether the split changed; the call log can.
        EXPECT_EQ(am::call<bool>(*facade, ombrel::kShowWindow, c.panes), true) << c.panes;
        if (c.grid) {
            EXPECT_EQ(log.calls, (std::vector<Call>{method(29, {c.grid->first, c.grid->second})}))
                << c.panes;
        } else {
            EXPECT_TRUE(log.calls.empty()) << c.panes;
        }
    }
}

TEST_F(FacadeTest, SetInitCreatesTheHostAndCallsInitFor) {
    // Values set before SetInit, so that the checks below can show whether they outlast it.
    am::call(*facade, ombrel::kSetSpeed, 9);
    am::put(*facade, ombrel::kChannel, 4);
    am::call(*facade, ombrel::kSetInit, 0);
    ASSERT_TRUE(facade->host()->created());
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(calls_of(45), (std::vector<Call>{put(45, 0u)}));
    EXPECT_EQ(calls_of(8), (std::vector<Call>{method(8, {0})}));
    // The background goes black before InitFor.
    const auto at = [&](am::DispId id) {
        // Gives end() when the call is absent. A missing 45 therefore fails the order check, but a
        // missing 8 would pass it, which is why both calls are compared in full first.
        return std::find_if(log.calls.begin(), log.calls.end(),
                            [id](const Call& c) { return c.dispid == id; });
    };
    EXPECT_LT(at(45), at(8));
    EXPECT_EQ(am::get<int32_t>(*facade, ombrel::kChannel), 0);
    log.calls.clear();
    am::call(*facade, ombrel::kPtzUp);
    // Neither the speed 9 nor the channel 4 set at the start turns up in these arguments: SetInit
    // has put its own values in their place.
    EXPECT_EQ(log.calls, (std::vector<Call>{method(14, {1u, 0u, 0u})}));

    // A second SetInit finds the host dialog and does nothing.
    log.calls.clear();
    // Mode 1 instead of the first call's 0, a mode InitFor has not had yet.
    am::call(*facade, ombrel::kSetInit, 1);
    EXPECT_EQ(log.created, 1);
    EXPECT_TRUE(calls_of(8).empty());
}

TEST_F(FacadeTest, SetInitFullScreenAndExit) {
    // Before the host dialog exists they reach nothing.
    am::call(*facade, ombrel::kSetInit, 100);
    am::call(*facade, ombrel::kSetInit, 101);
    EXPECT_FALSE(facade->host()->created());
    EXPECT_TRUE(log.calls.empty());
    init();
    // With the host there, 100 and 101 become methods 130 and 131 and don't reach InitFor, so
    // method 8 is absent from the log.
    am::call(*facade, ombrel::kSetInit, 100);
    am::call(*facade, ombrel::kSetInit, 101);
    EXPECT_EQ(log.calls, (std::vector<Call>{method(130), method(131)}));
}

TEST_F(FacadeTest, SetInitModeReachesInitFor) {
    // 102 is the first number past the two screen modes. It goes to InitFor unchanged, and with no
    // init() before it, this call has to make the host as well.
    am::call(*facade, ombrel::kSetInit, 101 + 1);
    EXPECT_EQ(calls_of(8), (std::vector<Call>{method(8, {102})}));
}

TEST_F(FacadeTest, SetInitFromAWorkerThreadMakesTheHostOnTheGuiThread) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
        am::call(*facade, ombrel::kSetInit, 0);
        done = true;
    });
    // The GUI thread has to keep handling events while the worker is inside SetInit. Joining at
    // once would deadlock if the call waits for the GUI thread to build the widgets.
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    ASSERT_TRUE(facade->host()->created());
    EXPECT_EQ(facade->host()->video()->widget()->thread(), QApplication::instance()->thread());
}

TEST_F(FacadeTest, PlayConnectsShowsAndPassesTheChannel) {
    init();
    am::put(*facade, ombrel::kChannel, 2);
    // The answer to ShowVideo, an arbitrary number that Play must hand back as its own result.
    log.answers[24] = int32_t{17};
    EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kPlay), 17);
    // The order matters: method 5 first, then the connection, whose device identifier the last
    // call needs. Both 2s are the channel, and the closing 3 is the selected pane.
    const std::vector<Call> expected = {
        method(5),
        method(1, {"S1", "URL", uint16_t{2}, "USER", "PWD"}),
        method(41, {100u, "/thumb.jpg"}),
        put(69, "/snap"),
        put(70, "/rec"),
        method(24, {kDevice, 2, 0u, 3}),
    };
    EXPECT_EQ(log.calls, expected);
}

TEST_F(FacadeTest, PlayStopsAtAFailedConnection) {
    init();
    // What the connection answers, and what Play must return for it: the same number, with 0 for
    // 0.
    const std::pair<uint32_t, int32_t> cases[] = {{0u, 0}, {7u, 7}, {105u, 105}, {10u, 10}};
    for (const auto& [connect, result] : cases) {
        log.calls.clear();
        log.answers[1] = connect;
        EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kPlay), result) << connect;
        // Only a device identifier goes on to ShowVideo.
        EXPECT_TRUE(calls_of(24).empty()) << connect;
        EXPECT_TRUE(calls_of(41).empty()) << connect;
    }
}

TEST_F(FacadeTest, PlayIndexReleasesThePaneAndAlwaysAnswersOne) {
    init();
    // ShowVideo fails here, yet PlayIndex still answers 1; Play would return the -1.
    log.answers[24] = int32_t{-1};
    EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kPlayIndex, 2), 1);
    // Method 38 comes first, for the pane given, and the same 2 ends the ShowVideo call. Method 5
    // is not called, as the selected pane plays no part.
    const std::vector<Call> expected = {
        method(38, {100u, 100u, 2u}),
        method(1, {"S1", "URL", uint16_t{7}, "USER", "PWD"}),
        method(41, {100u, "/thumb.jpg"}),
        put(69, "/snap"),
        put(70, "/rec"),
        method(24, {kDevice, 0, 0u, 2}),
    };
    EXPECT_EQ(log.calls, expected);

    // A failed connection always gives 0 here, so 7 is lost where Play would return it.
    for (uint32_t connect : {0u, 7u}) {
        log.calls.clear();
        log.answers[1] = connect;
        EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kPlayIndex, 2), 0) << connect;
        EXPECT_TRUE(calls_of(24).empty()) << connect;
    }
}

TEST_F(FacadeTest, PlayVideoShowsAGivenDeviceInThePlayPane) {
    init();
    // The member takes a signed number, while the video control gets the identifier unsigned; the
    // calls below must carry the same value after the round trip.
    const int32_t device = static_cast<int32_t>(kDevice);
    // Before ShowIndex, and after ShowIndex(-1): the selected pane (3).
    EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kPlayVideo, device), 1);
    const std::vector<Call> expected = {
        method(5),
        method(41, {100u, "/snap"}),
        method(24, {kDevice, 0, 0u, 3}),
    };
    EXPECT_EQ(log.calls, expected);

    log.calls.clear();
    // ShowIndex only stores the pane: the log, cleared before it, holds nothing but PlayVideo's
    // two calls. With a pane stored, method 5 is no longer asked and 6 takes the place of 3.
    am::call(*facade, ombrel::kShowIndex, 6);
    log.answers[24] = int32_t{-1};
    EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kPlayVideo, device), -1);
    EXPECT_EQ(log.calls,
              (std::vector<Call>{method(41, {100u, "/snap"}), method(24, {kDevice, 0, 0u, 6})}));

    // Anything but a device identifier the video control issued.
    log.calls.clear();
    // 0x3FFFFFFF is one short of 0x40000000, and -1 is the largest value once read as unsigned, so
    // a lower bound alone would let it in.
    for (int32_t v : {0, 1, 7, -1, 0x3FFFFFFF}) {
        EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kPlayVideo, v), -1) << v;
    }
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(FacadeTest, TestPlayAnswersTheConnectionTest) {
    init();
    EXPECT_EQ(am::call<int32_t>(*facade, ombrel::kTestPlay), 2);
    // Only the test itself, method 67, goes to the device settings: there is no method 1 and no
    // ShowVideo, so no pane changes.
    const std::vector<Call> expected = {
        method(5),
        method(41, {100u, "/thumb.jpg"}),
        method(67, {"S1", "URL", uint16_t{7}, "USER", "PWD"}),
    };
    EXPECT_EQ(log.calls, expected);
}

TEST_F(FacadeTest, HostDialogKeepsItsStoredSizeAndRegistersOnEachResize) {
    init();
    ombrel::MotherBoardWnd* host = facade->host();
    QWidget* video = host->video()->widget();
    EXPECT_EQ(host->geometry(), QRect(0, 0, 580, 490));
    EXPECT_EQ(video->geometry(), QRect(0, 0, 580, 490));

    // The facade grows past the host's 580 by 490, and the host must not stretch with it.
    facade->resize(900, 700);
    EXPECT_EQ(host->geometry(), QRect(0, 0, 580, 490));
    const std::vector<Call> listens = calls_of(54);
    // Stops here when nothing was registered, since back() on an empty vector is undefined.
    ASSERT_FALSE(listens.empty());
    const uint32_t window = listens.back().args[0].ui4();
    EXPECT_TRUE(platform::Handles::in_range(window));
    // Every resize must register the same window again, not a new one each time.
    for (const Call& c : listens) {
        EXPECT_EQ(c.args, (std::vector<Variant>{window, 0x40Du}));
    }

    am::put(*facade, ombrel::kScreenWidth, 800);
    am::put(*facade, ombrel::kScreenHeight, 600);
    am::call(*facade, ombrel::kAboutBox);
    // AboutBox itself moves nothing; the next resize takes the new size.
    EXPECT_EQ(host->geometry(), QRect(0, 0, 580, 490));
    log.calls.clear();
    // The width differs from the earlier 900 because Qt sends no resize event for a size the
    // widget already has.
    facade->resize(1000, 700);
    EXPECT_EQ(host->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(video->geometry(), QRect(0, 0, 800, 600));
    EXPECT_FALSE(calls_of(54).empty());
}

TEST_F(FacadeTest, TheFacadeDrawsBlack) {
    // No init() here, so there is no host dialog on top and the pixel is the facade's own
    // painting.
    const QImage image = facade->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::black));
}

}  // namespace
}  // namespace ombrel_test

namespace ombrel_test {
namespace {

// Without a video control class (nobody registered it and no libveltro.so
// beside this program), SetInit makes no host and the members reach nothing.
TEST(FacadeWithoutVideoControl, SetInitCreatesNothing) {
    // The registry belongs to the whole process, so a class left registered by another test would
    // make the checks below meaningless; stop instead.
    ASSERT_FALSE(am::ClassRegistry::process().contains(ombrel::kVideoControlProgId));
    ombrel::CombrelCtrl facade;
    am::call(facade, ombrel::kSetInit, 0);
    EXPECT_FALSE(facade.host()->created());
    // With nothing to ask, the members fall back to 0 and an empty string.
    EXPECT_EQ(am::call<int32_t>(facade, ombrel::kTestPlay), 0);
    EXPECT_EQ(am::call<std::string>(facade, ombrel::kGetKVTimeInfo), "");
}

}  // namespace
}  // namespace ombrel_test
