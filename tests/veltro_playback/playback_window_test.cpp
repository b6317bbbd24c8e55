// The playback members without a device: the top-level player window they
// create, or the one a host embeds and hands them; local files, "PLAY"
// streams, and the calls that need a playback device doing no more than
// showing the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/net.h"
#include "tests/support/files.h"
#include "tests/support/gui_stall.h"
#include "tests/support/wait.h"
#include "tests/veltro_player/play_stub_server.h"
#include "tests/veltro_player/recordings.h"
#include "tests/veltro_toolbar/qt_app.h"
#include "veltro/playback/playback_members.h"
#include "veltro/playback/playback_records.h"
#include "veltro/ui/player/file_source_registry.h"
#include "veltro/ui/player/play_stream_source.h"

namespace veltro {
namespace {

class PlaybackWindow : public ::testing::Test {
protected:
    PlaybackWindow() {
        toolbar_test::app();
        RegisterDefaultFileSources();
        // Messages are recorded, never shown.
        members.SetNotifier(
            [this](const QString&, const QString& text, bool) { shown.push_back(text); });
    }
    CFilePlayerCtl* Window() { return members.PlayerWindow(); }

    test_support::TempDir dir;
    PlaybackMembers members;
    std::vector<QString> shown;
};

TEST_F(PlaybackWindow, PlayFileOpensTheTopLevelWindowAndPlays) {
    const std::string path = (dir / "clip.v264").string();
    player_test::WriteV264(path, {});
    EXPECT_EQ(members.PlayerWindow(), nullptr);
    members.PlayFile(0, 1, path);
    CFilePlayerCtl* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(kPlayerWindowWidth, kPlayerWindowHeight));
    EXPECT_EQ(window->windowTitle(), QString());
    EXPECT_EQ(window->GetPlayState(), kPlaying);
    EXPECT_EQ(window->FileName(), path);
    // The same window serves the next call.
    members.StopPlayFile(0, 1);
    EXPECT_EQ(window->GetPlayState(), kStopped);
    members.PlayFile(0, 1, path);
    EXPECT_EQ(members.PlayerWindow(), window);
    EXPECT_EQ(window->GetPlayState(), kPlaying);
    EXPECT_TRUE(shown.empty());
}

// Runs the event loop until `done` holds, or until the wait's limit.
bool pump_until(const std::function<bool()>& done) {
    return test_support::wait_until([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

TEST_F(PlaybackWindow, PlayServerFileConnectsToThatHostAndPort) {
    player_test::RecordingSpec spec;
    player_test::PlayStubServer server("-dwDuration 1000\r\n\r\n",
                                       player_test::StreamRecords(spec));
    members.PlayServerFile("127.0.0.1", server.port(), "/sd/clip.v264");
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(pump_until([&] { return Window()->GetPlayState() == kPlaying; }));
    EXPECT_EQ(server.request(), "PLAY /sd/clip.v264\r\n");
}

TEST_F(PlaybackWindow, PlayServerFileWithATooLongHostShowsTheError) {
    members.PlayServerFile(std::string(64, 'h'), 8000, "a.v264");
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(pump_until([&] { return shown.size() == 1u; }));
    EXPECT_EQ(Window()->GetPlayState(), kStopped);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QString::fromLatin1(kOpenErrorText));
}

// The name look-up can take seconds: it runs on a worker and the GUI
// thread, which called the member here, goes on meanwhile.
TEST_F(PlaybackWindow, PlayServerFileLooksTheNameUpOffTheGuiThread) {
    player_test::RecordingSpec spec;
    player_test::PlayStubServer server("-dwDuration 1000\r\n\r\n",
                                       player_test::StreamRecords(spec));
    std::mutex mutex;
    std::condition_variable cv;
    bool answer = false;
    std::atomic<bool> on_gui_thread{false};
    std::atomic<int> lookups{0};
    std::atomic<bool> looked_up{false};
    members.SetHostResolver([&](const std::string& host) -> std::optional<uint32_t> {
        ++lookups;
        on_gui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
        std::unique_lock lock(mutex);
        // Bounded, so a look-up on the GUI thread fails the test, not hangs it.
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return answer; });
        looked_up = true;
        if (host != "camera.invalid") return std::nullopt;
        return platform::net::kLoopback;
    });
    members.PlayServerFile("camera.invalid", server.port(), "/sd/clip.v264");
    // The member came back while the look-up still waits for its answer.
    const bool returned_first = !looked_up.load();
    {
        std::lock_guard lock(mutex);
        answer = true;
    }
    cv.notify_all();
    EXPECT_TRUE(returned_first);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(pump_until([&] { return Window()->GetPlayState() == kPlaying; }));
    EXPECT_EQ(lookups.load(), 1);
    EXPECT_FALSE(on_gui_thread.load());
    EXPECT_EQ(server.request(), "PLAY /sd/clip.v264\r\n");
}

using test_support::GuiStallWatch;

// How long the slow host holds its reply: a GUI thread that waited for it
// would wait that long, and the player's reply limit is a second further.
constexpr uint32_t kSlowHostMs = 1500;
static_assert(kSlowHostMs > GuiStallWatch::kWaitBoundMs);
static_assert(kSlowHostMs + 1000 <= kPlayReplyTimeoutMs);

// Runs the events until the watch ticks again, so it has measured a wait
// that ended last.
void TickOnce(const GuiStallWatch& watch) {
    const uint64_t ticks = watch.ticks();
    EXPECT_TRUE(pump_until([&] { return watch.ticks() > ticks; }));
}

// A host that accepts at once but answers late: the connect and the reply
// wait run on the worker, and the GUI thread, which called the member, goes
// on meanwhile.
TEST_F(PlaybackWindow, PlayServerFileWaitsForASlowHostOffTheGuiThread) {
    player_test::RecordingSpec spec;
    player_test::PlayStubServer server("-dwDuration 1000\r\n\r\n", player_test::StreamRecords(spec),
                                       kSlowHostMs);
    GuiStallWatch watch;
    members.PlayServerFile("127.0.0.1", server.port(), "/sd/clip.v264");
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(pump_until([&] { return Window()->GetPlayState() == kPlaying; }));
    TickOnce(watch);
    EXPECT_LT(watch.longest_wait_ms(), GuiStallWatch::kWaitBoundMs)
        << "stall " << watch.longest_stall_ms();
    EXPECT_EQ(server.request(), "PLAY /sd/clip.v264\r\n");
}

// A host that never answers: members that go meanwhile (on the GUI thread)
// end the worker's wait instead of waiting out the reply limit, and so does
// a later stop.
TEST_F(PlaybackWindow, APendingConnectionEndsWithoutHoldingTheGuiThread) {
    for (const bool stop_first : {false, true}) {
        SCOPED_TRACE(stop_first ? "stopped, then gone" : "gone");
        player_test::PlayStubServer silent("", {});
        auto own_members = std::make_unique<PlaybackMembers>();
        GuiStallWatch watch;
        own_members->PlayServerFile("127.0.0.1", silent.port(), "/sd/clip.v264");
        ASSERT_TRUE(pump_until([&] { return !silent.request().empty(); }));
        if (stop_first) own_members->StopPlayFile(0, 0);
        own_members.reset();
        TickOnce(watch);
        // Waiting out the reply limit would be a wait of most of it.
        static_assert(kPlayReplyTimeoutMs >= GuiStallWatch::kBlockMs);
        EXPECT_LT(watch.longest_wait_ms(), GuiStallWatch::kWaitBoundMs)
            << "stall " << watch.longest_stall_ms();
    }
}

// An open still waiting for its look-up does not replace a later file.
TEST_F(PlaybackWindow, AFileOpenedWhileANameIsLookedUpStays) {
    const std::string path = (dir / "clip.v264").string();
    // 30 s: it still plays when a busy machine gets to the checks.
    player_test::WriteV264(path, {.frames = 750});
    std::atomic<bool> looked_up{false};
    members.SetHostResolver([&](const std::string&) -> std::optional<uint32_t> {
        looked_up = true;
        return platform::net::kLoopback;
    });
    members.PlayServerFile("camera.invalid", 9, "/sd/other.v264");
    members.PlayFile(0, 1, path);
    ASSERT_TRUE(pump_until([&] { return looked_up.load(); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Window()->FileName(), path);
    EXPECT_EQ(Window()->GetPlayState(), kPlaying);
}

TEST_F(PlaybackWindow, RemoteCallsWithoutAPlaybackDeviceOnlyShowTheWindow) {
    const uint8_t request[kPlaybackRequestBytes] = {};
    members.PlayRemoteFile(0, request);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(Window()->GetPlayState(), kStopped);
    EXPECT_EQ(members.Session(), nullptr);
    EXPECT_EQ(members.PlaybackDevice(), nullptr);
    // Stopping while nothing plays changes nothing visible.
    const QImage before = Window()->grab().toImage();
    members.StopPlayFile(0, 0);
    EXPECT_EQ(Window()->grab().toImage(), before);
}

// What topLevelWidgets() holds now.
QSet<QWidget*> TopLevels() {
    const QWidgetList list = QApplication::topLevelWidgets();
    return QSet<QWidget*>(list.begin(), list.end());
}

// A host with the player window embedded in it, as the control makes it.
class EmbeddedWindow : public PlaybackWindow {
protected:
    EmbeddedWindow() : embedded(new CFilePlayerCtl(host.get())) {
        host->resize(640, 480);
        embedded->setGeometry(host->rect());
        embedded->SetNotifier(
            [this](const QString&, const QString& text, bool) { shown.push_back(text); });
        host->show();
    }
    std::string Clip() {
        const std::string path = (dir / "clip.v264").string();
        player_test::WriteV264(path, {});
        return path;
    }

    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    QPointer<CFilePlayerCtl> embedded;
};

TEST_F(EmbeddedWindow, PlayFilePlaysInTheHandedWindowAndOpensNoOther) {
    const std::string path = Clip();
    members.SetPlayerWindow(embedded);
    const QSet<QWidget*> before = TopLevels();
    members.PlayFile(0, 1, path);
    EXPECT_EQ(members.PlayerWindow(), embedded.data());
    EXPECT_FALSE(embedded->isWindow());
    EXPECT_TRUE(embedded->isVisible());
    EXPECT_EQ(embedded->geometry(), host->rect());
    EXPECT_EQ(embedded->GetPlayState(), kPlaying);
    EXPECT_EQ(embedded->FileName(), path);
    EXPECT_EQ(TopLevels(), before);
    EXPECT_TRUE(shown.empty());
}

TEST_F(EmbeddedWindow, AWindowOfTheirOwnGoesWhenTheHostHandsOne) {
    const std::string path = Clip();
    members.PlayFile(0, 1, path);
    QPointer<CFilePlayerCtl> own = members.PlayerWindow();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->isWindow());
    members.SetPlayerWindow(embedded);
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(members.PlayerWindow(), embedded.data());
    members.PlayFile(0, 1, path);
    EXPECT_EQ(embedded->GetPlayState(), kPlaying);
}

TEST_F(EmbeddedWindow, NothingIsShownOnceTheHostDestroyedItsWindow) {
    const std::string path = Clip();
    members.SetPlayerWindow(embedded);
    members.PlayFile(0, 1, path);
    delete embedded.data();
    const QSet<QWidget*> before = TopLevels();
    const uint8_t request[kPlaybackRequestBytes] = {};
    members.PlayFile(0, 1, path);
    members.PlayServerFile("127.0.0.1", 8000, "a.v264");
    members.PlayRemoteFile(0, request);
    members.StopPlayFile(0, 1);
    EXPECT_EQ(members.PlayerWindow(), nullptr);
    EXPECT_EQ(TopLevels(), before);
}

TEST_F(EmbeddedWindow, TheHostsWindowOutlivesTheMembers) {
    auto own_members = std::make_unique<PlaybackMembers>();
    own_members->SetPlayerWindow(embedded);
    own_members->PlayFile(0, 1, Clip());
    own_members.reset();
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->parentWidget(), host.get());
}

}  // namespace
}  // namespace veltro
