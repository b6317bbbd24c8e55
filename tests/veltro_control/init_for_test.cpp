// InitFor: the control's content for each mode, and the picture server that
// any other value starts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>

#include "control_fixture.h"
#include "tests/veltro_player/recordings.h"
#include "veltro/server/picture_server.h"
#include "veltro/ui/player/file_player_ctl.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/ui/toolbar/control_palette.h"
#include "veltro/veltro.h"

namespace {

using veltro_control_test::ControlTest;

// A listening socket on the picture server's loopback port, or -1.
int listen_on_picture_port() {
    // Tests use this as a probe: -1 means the port is held, a descriptor means it was free and is
    // now held by the test. In the second case the caller must close it, or later servers cannot
    // bind.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order, hence htons here and htonl
    // below.
    address.sin_port = htons(veltro::kPictureServerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 1) != 0) {
        // The socket exists even when bind or listen fails, so it is closed before -1 is returned;
        // otherwise each failed probe would leave a descriptor open.
        close(fd);
        return -1;
    }
    return fd;
}

// Goes through the automation call, as a host would, and ignores the result; the tests judge
// InitFor by the control's state afterwards.
void init_for(veltro::control::CVeltroCtrl& control, int32_t mode) {
    platform::automation::call(control, veltro::method::kInitFor, mode);
}

struct SplitModeCase {
    const char* name;
    int32_t mode;
    bool single_pane;
    int pane_count;
};

class SplitModes : public ControlTest, public ::testing::WithParamInterface<SplitModeCase> {};

// Split modes create the split view and nothing else: no playback window and no server. The
// geometry is checked twice because filling the control at creation does not prove that the view
// follows a later resize.
TEST_P(SplitModes, TheSplitViewFillsTheControl) {
    control().show();
    init_for(control(), GetParam().mode);
    veltro::CSplitViewWnd* view = control().split_view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(control().init_for_mode(), GetParam().mode);
    EXPECT_EQ(view->IsSinglePane(), GetParam().single_pane);
    EXPECT_EQ(view->PaneCount(), GetParam().pane_count);
    EXPECT_EQ(view->geometry(), control().rect());
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(control().playback_window(), nullptr);
    EXPECT_FALSE(control().picture_server_running());
    control().resize(800, 600);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 800, 600));
}

// Mode 0 starts with four panes and mode 1 with a single one; both use the same view class.
INSTANTIATE_TEST_SUITE_P(Modes, SplitModes,
                         ::testing::Values(SplitModeCase{"SplitView", 0, false, 4},
                                           SplitModeCase{"SinglePane", 1, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Mode 101 creates the playback window and leaves split_view() null, so code that uses either
// pointer has to check it first. The window follows the control's size just as the split view
// does.
TEST_F(ControlTest, PlaybackModeShowsThePlaybackWindowInstead) {
    control().show();
    init_for(control(), 101);
    ASSERT_NE(control().playback_window(), nullptr);
    EXPECT_EQ(control().split_view(), nullptr);
    EXPECT_EQ(control().playback_window()->geometry(), control().rect());
    control().resize(700, 500);
    EXPECT_EQ(control().playback_window()->geometry(), QRect(0, 0, 700, 500));
}

// The player's strip under the video is one flat colour from edge to edge
// at any width, with no bright plates behind its texts.
TEST_F(ControlTest, ThePlayersStripSpansTheWholeWidthInTheControlsColours) {
    // The same control is used for all three sizes, and InitFor(101) is called again on each pass,
    // so the later passes also cover a repeated call.
    for (const QSize size : {QSize(512, 390), QSize(704, 576), QSize(1000, 600)}) {
        control().resize(size);
        control().show();
        init_for(control(), 101);
        const QImage shown = control().playback_window()->grab().toImage();
        // The pixel reads below depend on this size; with a smaller image they would fall outside
        // it.
        ASSERT_EQ(shown.size(), size);
        // The strip's last rows, left of every button and right of them all.
        const int y = size.height() - 4;
        const QRgb strip = veltro::toolbar::palette::kPanel;
        EXPECT_EQ(shown.pixel(2, y), strip) << size.width();
        EXPECT_EQ(shown.pixel(size.width() / 2, y), strip) << size.width();
        EXPECT_EQ(shown.pixel(size.width() - 2, y), strip) << size.width();
        // Seventy rows above the bottom the right edge must still have the panel colour, so the
        // strip is checked near its upper part as well as in its last rows.
        EXPECT_EQ(shown.pixel(size.width() - 2, size.height() - 70), strip) << size.width();
        // Counts pixels with strong green and little blue over the whole window. Yellow (255, 255,
        // 0) counts, while white (255, 255, 255) does not, as its blue is 255.
        int bright = 0;
        for (int py = 0; py < shown.height(); ++py)
            for (int px = 0; px < shown.width(); ++px)
                bright += qGreen(shown.pixel(px, py)) > 200 && qBlue(shown.pixel(px, py)) < 100;
        EXPECT_EQ(bright, 0) << size.width();
    }
}

TEST_F(ControlTest, PlayFileInPlaybackModePlaysInTheEmbeddedWindow) {
    const std::string clip = (home() / "clip.v264").string();
    player_test::WriteV264(clip, {});
    control().show();
    init_for(control(), 101);
    veltro::CFilePlayerCtl* window = control().playback_window();
    ASSERT_NE(window, nullptr);
    // Taken after the embedded window exists, so that any growth of the list must come from
    // PlayFile opening a window of its own.
    const QWidgetList before = QApplication::topLevelWidgets();
    platform::automation::call(control(), veltro::method::kPlayFile, uint32_t{0}, uint32_t{1},
                               clip);
    EXPECT_EQ(window->GetPlayState(), veltro::kPlaying);
    EXPECT_EQ(window->FileName(), clip);
    EXPECT_EQ(window->parentWidget(), &control());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before.size());
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<veltro::CFilePlayerCtl*>(top), nullptr);
    // Stopping changes the play state but keeps the embedded window: the same pointer is read
    // again on the next line.
    platform::automation::call(control(), veltro::method::kStopPlayFile, uint32_t{0}, int32_t{1});
    EXPECT_EQ(window->GetPlayState(), veltro::kStopped);
    EXPECT_EQ(notices_.count(), 0u);
}

TEST_F(ControlTest, ASecondSplitModeKeepsTheViewThatExists) {
    init_for(control(), 0);
    veltro::CSplitViewWnd* view = control().split_view();
    // Three by three gives 9 panes, which differs from the initial 4. A view that was replaced or
    // reset by the second InitFor would therefore show up in the count.
    platform::automation::call(control(), veltro::method::kSplitView, int32_t{3}, int32_t{3});
    init_for(control(), 0);
    EXPECT_EQ(control().split_view(), view);
    EXPECT_EQ(view->PaneCount(), 9);
}

// A folder written before the view exists stays with the control, and InitFor does not hand it on:
// the view's folder is empty until the property is written again. A host that needs the folder in
// the view has to write it after InitFor.
TEST_F(ControlTest, AFolderWrittenBeforeInitForReachesTheViewWithTheNextWrite) {
    using platform::automation::put;
    put(control(), veltro::property::kCapturePath, std::string("/early/"));
    init_for(control(), 0);
    EXPECT_EQ(control().split_view()->CaptureFolder(), "");
    put(control(), veltro::property::kCapturePath, std::string("/later/"));
    put(control(), veltro::property::kRecordPath, std::string("/records/"));
    EXPECT_EQ(control().split_view()->CaptureFolder(), "/later/");
    EXPECT_EQ(control().split_view()->RecordFolder(), "/records/");
}

// Colours are numbers with red in the lowest byte: 0x00030201 is red 1, green 2, blue 3, and pure
// blue reads back as 0x00FF0000. Unlike the folders, a background colour set before InitFor does
// reach the view.
TEST_F(ControlTest, ColoursReachTheSplitViewAndAreReadFromIt) {
    using platform::automation::get;
    using platform::automation::put;
    put(control(), veltro::property::kBackgroundColor, uint32_t{0x00030201});
    init_for(control(), 0);
    veltro::CSplitViewWnd* view = control().split_view();
    EXPECT_EQ(view->BackgroundColor(), QColor(1, 2, 3));
    put(control(), veltro::property::kHighlightColor, uint32_t{0x000000FF});
    put(control(), veltro::property::kDragVideoPane, uint32_t{0});
    EXPECT_EQ(view->HighlightColor(), QColor(255, 0, 0));
    EXPECT_FALSE(view->DragAllowed());
    // Set on the view directly, behind the control's back, so the property can give this colour
    // only by asking the view.
    view->SetBorderColor(QColor(0, 0, 255));
    EXPECT_EQ(get<uint32_t>(control(), veltro::property::kBorderColor), 0x00FF0000u);
    EXPECT_EQ(get<uint32_t>(control(), veltro::property::kDragVideoPane), 0u);
}

TEST_F(ControlTest, SplitViewMembersActOnTheView) {
    using platform::automation::call;
    // Without a view the selected pane is reported as 0, the same number as a real first pane.
    EXPECT_EQ(call<int32_t>(control(), veltro::method::kGetSelectedPane), 0);
    call(control(), veltro::method::kSplitView, int32_t{4}, int32_t{4});  // before: nothing
    init_for(control(), 0);
    call(control(), veltro::method::kSplitView, int32_t{3}, int32_t{3});
    EXPECT_EQ(control().split_view()->PaneCount(), 9);
    // Pane 5 exists only because of the split into nine above; the initial view has four panes.
    control().split_view()->SelectPane(5);
    EXPECT_EQ(call<int32_t>(control(), veltro::method::kGetSelectedPane), 5);
}

// Mode 5 is neither a split mode nor playback, so it starts the server. The refused second call
// also leaves init_for_mode() at 5, not 7: the mode reported is that of the last InitFor that took
// effect.
TEST_F(ControlTest, AnyOtherModeStartsThePictureServerOnce) {
    init_for(control(), 5);
    EXPECT_TRUE(control().picture_server_running());
    EXPECT_EQ(control().init_for_mode(), 5);
    // The port is taken by the control's server.
    EXPECT_EQ(listen_on_picture_port(), -1);
    // A second start while the server runs is refused and changes nothing.
    init_for(control(), 7);
    EXPECT_TRUE(control().picture_server_running());
    EXPECT_EQ(control().init_for_mode(), 5);
}

TEST_F(ControlTest, DestroyingTheControlStopsThePictureServer) {
    init_for(control(), 5);
    ASSERT_TRUE(control().picture_server_running());
    // Destroys the control while its server runs. From here on control() must not be used, so the
    // result is checked from outside, by binding the port.
    control_.reset();
    const int fd = listen_on_picture_port();
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
}

TEST_F(ControlTest, APictureServerThatCannotBindRunsNothing) {
    // The test takes the port first, so the control's own bind must fail. InitFor then leaves no
    // server marked as running.
    const int taken = listen_on_picture_port();
    ASSERT_GE(taken, 0);
    init_for(control(), 2);
    EXPECT_FALSE(control().picture_server_running());
    // Gives the port back for tests that start a server later in the same process.
    close(taken);
}

}  // namespace
