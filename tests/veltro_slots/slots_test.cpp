// The slot table and the pane rules with devices that need no link: reuse
// of slots, refused logins, the automatic split, release by pane, device
// events and the pane-wise members.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "tests/support/files.h"
#include "tests/veltro_slots/fake_device.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/slots/device_slots.h"
#include "veltro/ui/splitview/split_view_wnd.h"

namespace veltro {
namespace {

using veltro_test::FakeDevice;
using veltro_test::pump_until;

// Gives each test a shown 2x2 split view and a slot table whose devices are fakes. A test sets
// connect_result, link_kind and live_result before the connect that should see them, drives the
// table, then reads the outcome from the table, from the panes and from the fakes kept in made.
class SlotsTest : public ::testing::Test {
protected:
    SlotsTest() {
        // Qt needs its application object before the first widget is built, so this call comes
        // ahead of the control.
        veltro_test::app();
        control = std::make_unique<QWidget>();
        control->resize(401, 301);
        split = new CSplitViewWnd(control.get());
        split->setGeometry(0, 0, 401, 301);
        split->SetControl(nullptr);
        control->show();
        split->SetLayout(2, 2);
        table = std::make_unique<DeviceSlots>(split);
        // The maker runs only when the table wants a new device, so made.size() tells a new device
        // from a reused slot.
        table->SetDeviceMaker([this](const std::string&, const std::string& host,
                                     const std::string& user, const std::string& password) {
            auto device = std::make_shared<FakeDevice>(host, user, password, connect_result,
                                                       link_kind, live_result);
            // The shared pointer kept here leaves flags and counters readable after the table has
            // let the device go. The order is that of creation: made[0] is the first device a test
            // connected.
            made.push_back(device);
            return device;
        });
        table->SetClickNotifier([this] { ++clicks; });
    }
    ~SlotsTest() override {
        // The table works on the split view through a plain pointer, so it goes first; the control
        // then deletes the split view as its child.
        table.reset();
        control.reset();
    }
    // The one return value carries either a device identifier, a connect failure code or 0 for a
    // full table; tests tell an identifier from the rest with Handles::in_range.
    uint32_t Connect(const std::string& host, const std::string& password = "pw") {
        return table->ConnectServer("", host, 0, "admin", password);
    }

    std::unique_ptr<QWidget> control;
    CSplitViewWnd* split = nullptr;
    std::unique_ptr<DeviceSlots> table;
    std::vector<std::shared_ptr<FakeDevice>> made;
    int32_t connect_result = 0;
    uint32_t link_kind = 2;
    int32_t live_result = 0;
    int clicks = 0;
};

// One connect plus 36 in the loop makes 37, and the maker still ran only once: the later ones find
// the slot by what they were called with.
TEST_F(SlotsTest, ThirtySevenConnectsToOneHostUseOneSlot) {
    const uint32_t first = Connect("DEV000001");
    ASSERT_TRUE(platform::Handles::in_range(first));
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(Connect("DEV000001"), first);
    EXPECT_EQ(table->UsedSlots(), 1);
    EXPECT_EQ(made.size(), 1u);
    // The LAN form of the same identifier is the same device.
    EXPECT_EQ(Connect("LocalDEV000001"), first);
    EXPECT_EQ(table->CurrentDevice(), first);
}

// The fake accepts either password, since connect_result is 0. The second identifier therefore
// differs only because the password is part of the match; matching on the host alone would hand a
// logged-in device to a caller with the wrong password.
TEST_F(SlotsTest, AnotherPasswordIsNotGivenTheLoggedInDevice) {
    const uint32_t first = Connect("DEV000001", "right");
    const uint32_t second = Connect("DEV000001", "wrong");
    EXPECT_NE(second, first);
    EXPECT_EQ(table->UsedSlots(), 2);
}

// Distinct hosts keep reuse out of the way, so each connect takes a slot of its own. With the
// table full, both forms of connect answer 0.
TEST_F(SlotsTest, ThirtySixSlotsThenZero) {
    for (int i = 0; i < kMaxDeviceSlots; ++i)
        ASSERT_TRUE(platform::Handles::in_range(Connect("DEV" + std::to_string(i)))) << i;
    EXPECT_EQ(Connect("ONEMORE"), 0u);
    EXPECT_EQ(table->ConnectServers("", "ONEMORE", 0, "admin", "pw"), 0u);
}

TEST_F(SlotsTest, AConnectFailureIsReturnedAndTakesNoSlot) {
    // The host stays the same in each round. If a failed device were kept and reused, the second
    // round would still answer 7 instead of 10.
    for (const int32_t failure : {7, 10, 105, 2005, 2024}) {
        connect_result = failure;
        EXPECT_EQ(Connect("DEV000001"), static_cast<uint32_t>(failure));
    }
    EXPECT_EQ(table->UsedSlots(), 0);
}

TEST_F(SlotsTest, ARefusedLoginFreesItsSlot) {
    // The connect itself succeeds and takes a slot; the refusal comes only when live video starts.
    // ShowVideo turns the device's 105 into kShowVideoLoginRefused, closes the device and frees
    // the slot.
    live_result = 105;
    const uint32_t dev = Connect("DEV000001");
    ASSERT_EQ(table->UsedSlots(), 1);
    EXPECT_EQ(table->ShowVideo(dev, 0, 0, -1), kShowVideoLoginRefused);
    EXPECT_EQ(table->UsedSlots(), 0);
    EXPECT_EQ(made[0]->closes.load(), 1);
    // Its identifier is stale now.
    EXPECT_EQ(table->GetSessionState(dev, 0, 0), static_cast<uint32_t>(-1));
    EXPECT_EQ(table->ShowVideo(dev, 0, 0, -1), -1);
    // The refused device must not keep the pane it was meant for, so pane 0 is still the first
    // free one.
    EXPECT_EQ(split->FirstFreePane(), split->Pane(0));
    // A new connect makes a new device.
    live_result = 0;
    const uint32_t again = Connect("DEV000001");
    // The slot is free again but its old identifier is not handed out a second time, so a caller
    // still holding dev cannot reach the new device by mistake.
    EXPECT_NE(again, dev);
    EXPECT_EQ(made.size(), 2u);
}

TEST_F(SlotsTest, UnknownIdentifiersGetEachMembersFailure) {
    const uint32_t unknown = 0x40001234u;
    // No connect has been made, so none of these values belongs to a device. The failure value
    // depends on the member: -1 for showing, starting and asking the state (cast to unsigned for
    // the state), 0 for records, snapshots and record files.
    for (const uint32_t dev : {0u, unknown, 5u}) {
        EXPECT_EQ(table->ShowVideo(dev, 0, 0, -1), -1);
        EXPECT_EQ(table->StartSession(dev, 0, 0), -1);
        EXPECT_EQ(table->GetSessionState(dev, 0, 0), static_cast<uint32_t>(-1));
        EXPECT_EQ(table->StartRecord(dev, 0), 0u);
        EXPECT_EQ(table->Snapshot(dev, 0, ""), 0);
        EXPECT_EQ(table->StartRecordFile(dev, 0, "x.mp4"), 0);
        // These two return nothing to check; they only have to come back without a device to act
        // on.
        table->StopSession(dev, 0, 0);
        table->PTZControl(dev, 0, 1, 2, 3);
    }
}

TEST_F(SlotsTest, FourBoundPanesGrowToThreeByThreeForTheNext) {
    // Connected first: a connect lets go of the selected pane's device.
    std::vector<uint32_t> devs;
    for (int i = 0; i < 5; ++i)
        devs.push_back(Connect("DEV00000" + std::to_string(i)));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(table->ShowVideo(devs[static_cast<size_t>(i)], 0, 0, -1), 0);
    ASSERT_EQ(split->PaneCount(), 4);
    // Reset here so that the count checked below covers the fifth ShowVideo alone.
    clicks = 0;
    const uint32_t fifth = devs[4];
    // Pane -1 leaves the choice to the table. Panes 0 to 3 are bound, so the 2x2 layout grows to
    // 3x3 and the device lands in pane 4, the first one the growth added.
    EXPECT_EQ(table->ShowVideo(fifth, 0, 0, -1), 0);
    EXPECT_EQ(split->Rows(), 3);
    EXPECT_EQ(split->Columns(), 3);
    EXPECT_EQ(split->PaneShowing(fifth), split->Pane(4));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(split->Pane(4)->LoadingLabel()->text(), "Loading...");
}

TEST_F(SlotsTest, NineBoundPanesGrowToFourByFour) {
    std::vector<uint32_t> devs;
    for (int i = 0; i < 10; ++i)
        devs.push_back(Connect("DEV0" + std::to_string(i)));
    // The fifth round already grows the layout from 4 to 9 panes, and rounds six to nine fill it.
    // The tenth device then forces the step from 9 to 16 and gets index 9.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(table->ShowVideo(devs[static_cast<size_t>(i)], 0, 0, -1), 0);
    ASSERT_EQ(split->PaneCount(), 9);
    const uint32_t tenth = devs[9];
    EXPECT_EQ(table->ShowVideo(tenth, 0, 0, -1), 0);
    EXPECT_EQ(split->PaneCount(), 16);
    EXPECT_EQ(split->PaneShowing(tenth), split->Pane(9));
}

TEST_F(SlotsTest, ADeviceShownAgainMovesToTheAskedPane) {
    const uint32_t dev = Connect("DEV000001");
    ASSERT_EQ(table->ShowVideo(dev, 0, 0, -1), 0);
    // The pointer is kept to show that the pane itself moves: after the second ShowVideo the same
    // object still shows the device, while its Index() has gone from 0 to 3.
    CVideoPaneWnd* pane = split->PaneShowing(dev);
    ASSERT_EQ(pane->Index(), 0);
    EXPECT_EQ(table->ShowVideo(dev, 0, 0, 3), kShowVideoAlreadyShown);
    EXPECT_EQ(split->PaneShowing(dev), pane);
    EXPECT_EQ(pane->Index(), 3);
    // Live video already runs: the start is not repeated.
    EXPECT_EQ(made[0]->live_starts.load(), 1);
    // Pane indexes start at 0, so kMaxPanes is the first one out of range.
    EXPECT_EQ(table->ShowVideo(dev, 0, 0, kMaxPanes), -1);
}

TEST_F(SlotsTest, StopSessionOfAPaneReleasesItsDeviceAndAimsTheNextConnect) {
    const uint32_t a = Connect("DEVA");
    const uint32_t b = Connect("DEVB");
    ASSERT_EQ(table->ShowVideo(a, 0, 0, 3), 0);
    ASSERT_EQ(table->ShowVideo(b, 0, 0, 1), 0);
    // With kReleasePaneDevice in the first two arguments the third is read as a pane index. Unlike
    // a stop by identifier, this gives up the slot too: two used slots become one.
    table->StopSession(kReleasePaneDevice, kReleasePaneDevice, 3);
    EXPECT_EQ(table->UsedSlots(), 1);
    EXPECT_EQ(table->Device(a), nullptr);
    EXPECT_FALSE(split->Pane(3)->IsBound());
    EXPECT_EQ(table->ForcedPane(), 3);
    // The next connect takes a free slot and stops nothing (pane 3 is
    // empty); it clears the forced pane.
    const uint32_t c = Connect("DEVC");
    EXPECT_TRUE(platform::Handles::in_range(c));
    EXPECT_EQ(table->ForcedPane(), -1);
    // B in pane 1 is still live. The connect was aimed at the empty pane 3, so it had no reason to
    // stop another pane's device.
    EXPECT_TRUE(made[1]->GetFlags() & kFlagLiveVideo);
}

// A connect makes room in the selected pane: A's live video stops and pane 0 is unbound, but A
// stays connected in its slot, so both devices are counted.
TEST_F(SlotsTest, ConnectServerStopsTheDeviceOfTheSelectedPane) {
    const uint32_t a = Connect("DEVA");
    ASSERT_EQ(table->ShowVideo(a, 0, 0, 0), 0);
    split->SelectPane(0);
    Connect("DEVB");
    EXPECT_FALSE(made[0]->GetFlags() & kFlagLiveVideo);
    EXPECT_FALSE(split->Pane(0)->IsBound());
    // The device keeps its slot.
    EXPECT_EQ(table->UsedSlots(), 2);
}

// Showing B in A's pane closes A; A connected again is a device that can be
// shown, not its closed slot, and the closed slot is given back.
TEST_F(SlotsTest, ADeviceClosedByTheNextInItsPaneConnectsAnewAndShowsAgain) {
    split->SelectPane(0);
    const uint32_t a = Connect("DEVA");
    ASSERT_EQ(table->ShowVideo(a, 0, 0, 0), 0);
    // B is already connected (tested, say), so nothing stops A before the
    // pane changes hands.
    const uint32_t b = table->ConnectServers("", "DEVB", 0, "admin", "pw");
    // ConnectServers answers with the kind of link, not with an identifier; the identifier of B is
    // taken from CurrentDevice below.
    ASSERT_EQ(b, link_kind);
    ASSERT_EQ(Connect("DEVB"), table->CurrentDevice());
    ASSERT_EQ(table->ShowVideo(table->CurrentDevice(), 0, 0, 0), 0);
    ASSERT_EQ(made[0]->GetFlags(), 0u) << "A was closed";
    // A is closed but its slot still counts until A is connected again.
    EXPECT_EQ(table->UsedSlots(), 2);

    const uint32_t again = Connect("DEVA");
    EXPECT_NE(again, a);
    // A, B and the second A make three devices. Reusing the closed slot by its matching host and
    // password would have left two, and a device that cannot be shown.
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(table->Device(a), nullptr) << "the closed slot is free again";
    EXPECT_EQ(table->UsedSlots(), 2);
    EXPECT_EQ(table->ShowVideo(again, 0, 0, 0), 0);
    EXPECT_EQ(split->PaneShowing(again), split->Pane(0));
}

TEST_F(SlotsTest, ConnectServersReportsTheLinkKindAndReusesItsSlot) {
    for (const uint32_t kind : {1u, 2u, 3u}) {
        link_kind = kind;
        const std::string host = "KIND" + std::to_string(kind);
        EXPECT_EQ(table->ConnectServers("", host, 0, "admin", "pw"), kind);
        // One call before the loop and 36 in it per kind, yet three kinds end with three slots and
        // three devices, because a repeated test reuses the slot of the first.
        for (int i = 0; i < 36; ++i)
            EXPECT_EQ(table->ConnectServers("", host, 0, "admin", "pw"), kind);
    }
    EXPECT_EQ(table->UsedSlots(), 3);
    EXPECT_EQ(made.size(), 3u);
    // A test whose device lost its link replaces it.
    made[0]->flags = 0;
    // The loop left link_kind at 3. The replacement is a new fake and takes the kind from here, so
    // without this line the call would answer 3.
    link_kind = 1;
    EXPECT_EQ(table->ConnectServers("", "KIND1", 0, "admin", "pw"), 1u);
    // The lost device is closed and its slot given back as the new one is made, so the count stays
    // at 3.
    EXPECT_EQ(table->UsedSlots(), 3);
    EXPECT_EQ(made[0]->closes.load(), 1);
}

TEST_F(SlotsTest, ADeviceEventBringsTheDeviceIntoAFreePaneAndBlinks) {
    const uint32_t shown = Connect("DEVA");
    const uint32_t hidden = Connect("DEVB");
    ASSERT_EQ(table->ShowVideo(shown, 0, 0, 0), 0);
    table->HandleDeviceEvent(hidden, 4);  // not an alarm
    EXPECT_EQ(split->PaneShowing(hidden), nullptr);
    // Pane 0 is taken, so the alarm binds the hidden device to pane 1, the first free one. For a
    // device already on show, as below, only the overlay of its own pane changes.
    table->HandleDeviceEvent(hidden, 2);
    ASSERT_EQ(split->PaneShowing(hidden), split->Pane(1));
    EXPECT_EQ(split->Pane(1)->OverlayFlags(), kOverlayAlarmPicture);
    table->HandleDeviceEvent(shown, 1);
    EXPECT_EQ(split->Pane(0)->OverlayFlags(), kOverlayAlarmPicture);
}

TEST_F(SlotsTest, ControlAllVisitsEveryShownPaneWithADevice) {
    const uint32_t a = Connect("DEVA");
    const uint32_t c = Connect("DEVC");
    ASSERT_EQ(table->ShowVideo(a, 0, 0, 0), 0);
    ASSERT_EQ(table->ShowVideo(c, 0, 0, 2), 0);
    // Pane 1 is an empty gap between the bound panes 0 and 2. The visit has to step over it:
    // ending at the first empty pane would leave C without sound.
    ASSERT_FALSE(split->Pane(1)->IsBound());
    table->SetIsControlAll(true);
    // With control of all panes on, -1 is no sign of failure: both devices have their sound
    // started, as the flags show. The 0 further down belongs to the single selected pane.
    EXPECT_EQ(table->Vocalize2(), -1);
    EXPECT_TRUE(made[0]->GetFlags() & kFlagLiveSound);
    EXPECT_TRUE(made[1]->GetFlags() & kFlagLiveSound);
    table->Mute2();
    EXPECT_FALSE(made[0]->GetFlags() & kFlagLiveSound);
    // Selected pane only.
    table->SetIsControlAll(false);
    split->SelectPane(2);
    EXPECT_EQ(table->Vocalize2(), 0);
    EXPECT_FALSE(made[0]->GetFlags() & kFlagLiveSound);
    EXPECT_TRUE(made[1]->GetFlags() & kFlagLiveSound);
    EXPECT_TRUE(table->IsPlay());
    EXPECT_EQ(table->GetCurIndexUrl(), "DEVC");
    // A selected pane without a device yields the fallback values: -1, false, the default colour
    // value and 0.
    split->SelectPane(1);
    EXPECT_EQ(table->Vocalize2(), -1);
    EXPECT_FALSE(table->IsPlay());
    EXPECT_EQ(table->GetBright(), kDefaultColourValue);
    EXPECT_EQ(table->GetHZ(), 0);
}

TEST_F(SlotsTest, SetZoom2ChoosesTheStreamAndTheDisplayMode) {
    const uint32_t a = Connect("DEVA");
    const uint32_t b = Connect("DEVB");
    ASSERT_EQ(table->ShowVideo(a, 0, 0, 0), 0);
    ASSERT_EQ(table->ShowVideo(b, 0, 0, 1), 0);
    split->SelectPane(0);
    table->SetZoom2(1);
    // The word is the display mode times 65536 plus the stream selector: 1 * 65536 + 101 = 65637.
    // The selector read on the next line is the low part.
    EXPECT_EQ(made[0]->stream_word(), 65637);
    EXPECT_EQ(made[0]->stream_selector(), 101);
    EXPECT_EQ(made[0]->live_stops.load(), 1);
    // ShowVideo made the first start. The zoom stops the running video once and starts it again,
    // and does so for the selected pane only.
    EXPECT_EQ(made[0]->live_starts.load(), 2);
    EXPECT_EQ(made[1]->live_stops.load(), 0);
    table->SetIsControlAll(true);
    // For 7 the upper part becomes 2, giving 2 * 65536 + 101 = 131173, and now both devices
    // receive it.
    table->SetZoom2(7);
    for (const auto& device : made)
        EXPECT_EQ(device->stream_word(), 2 * 65536 + 101);
}

TEST_F(SlotsTest, DeleteFileOfARemoteNameTakesItsSlashesAsHashes) {
    test_support::TempDir folder;
    table->SetFolders(folder.path().string(), "");
    const auto made_file = [&](const std::string& name) {
        std::ofstream(folder / name) << "x";
        return folder / name;
    };
    const auto remote = made_file("2015#03#07.jpg");
    const auto local = made_file("local.jpg");
    // This is the name "../kept.jpg" has once its slash becomes a hash. The file exists so that
    // its survival proves the name was refused, not merely that nothing matched.
    const auto kept = made_file("..#kept.jpg");
    // Each DeleteFile call here returns 0 whether or not a file went away, so the test looks at
    // the disk. The second argument decides how the name is read: 2 looks in the folder after
    // replacing slashes, 1 takes the path as given, and 3 deletes nothing.
    EXPECT_EQ(table->DeleteFile(0, 2, "2015/03/07.jpg"), 0);
    EXPECT_FALSE(std::filesystem::exists(remote));
    // A name that climbs out of the folder is left alone.
    EXPECT_EQ(table->DeleteFile(0, 2, "../kept.jpg"), 0);
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(table->DeleteFile(0, 3, local.string()), 0);
    EXPECT_TRUE(std::filesystem::exists(local));
    EXPECT_EQ(table->DeleteFile(0, 1, local.string()), 0);
    EXPECT_FALSE(std::filesystem::exists(local));
}

TEST_F(SlotsTest, StopSessionStopsTheDeviceAndKeepsItsSlot) {
    const uint32_t dev = Connect("DEVA");
    ASSERT_EQ(table->ShowVideo(dev, 0, 0, 0), 0);
    // Sound is switched on first so that the stop has two flags to clear.
    table->Vocalize(dev, 0);
    table->StopSession(dev, 0, 0);
    EXPECT_EQ(made[0]->GetFlags() & (kFlagLiveVideo | kFlagLiveSound), 0u);
    EXPECT_EQ(table->UsedSlots(), 1);
    // Stopping by identifier leaves the pane bound and the slot taken, which is why StartSession
    // can resume live video without another connect.
    EXPECT_EQ(split->PaneShowing(dev), split->Pane(0));
    EXPECT_EQ(table->StartSession(dev, 0, 0), 0);
    EXPECT_TRUE(made[0]->GetFlags() & kFlagLiveVideo);
}

}  // namespace
}  // namespace veltro
