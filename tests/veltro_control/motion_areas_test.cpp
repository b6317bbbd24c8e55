// The motion areas drawn in the one-pane view reach the motion setter: the
// control's settings options read pane 0's editor, and the bridge made with
// them sends those areas to a fake device when the host's thread calls it.
#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <future>

#include "common/p2precords/detection_records.h"
#include "control_fixture.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"
#include "tests/veltro_settings/fake_device.h"
#include "veltro/control/settings_options.h"
#include "veltro/ui/motion/motion_area_wnd.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/veltro.h"

namespace {

using veltro_control_test::ControlTest;
using veltro_settings_test::FakeConnector;
using SettingsDevice = veltro_settings_test::FakeDevice;

constexpr uint16_t kSetMotionCommand = 524;
constexpr uint32_t kWorkerDeadlineMs = 10000;

class MotionAreasTest : public ControlTest {
protected:
    void InitFor(int32_t mode) {
        control().show();
        platform::automation::call(control(), veltro::method::kInitFor, mode);
        ASSERT_TRUE(test_support::WaitWindowExposed(&control()));
    }

    veltro::CMotionAreaWnd* Editor() { return control().split_view()->Pane(0)->MotionArea(); }

    static void CtrlDrag(QWidget* editor, QPoint from, QPoint to) {
        QTest::mousePress(editor, Qt::LeftButton, Qt::ControlModifier, from);
        QTest::mouseMove(editor, to);
        QTest::mouseRelease(editor, Qt::LeftButton, Qt::ControlModifier, to);
    }

    // SetMotionDetection on a bridge made from the control's options, on a
    // thread of its own as the host calls it, while the GUI thread runs;
    // the record the fake device was sent.
    KVMotionDetection SentMotionRecord() {
        veltro::settings::SettingsBridgeOptions options =
            veltro::control::SettingsOptionsFor(control());
        options.connector = connector_;
        options.exchange_dir = exchange_.path();
        test_support::write_text(exchange_.path() / "KVMotionDetection.xin",
                                 "[KVMotionDetection]\r\nOpenIt=1\r\nchn=0\r\n"
                                 "emailNotification=0\r\ntriggerOutput=0\r\ntimenum=0\r\n");
        veltro::settings::SettingsBridge bridge(std::move(options));
        EXPECT_EQ(bridge.ConnectDevice("", "DS0000000001", 0, "admin", "pw"), 0u);
        auto result = std::async(std::launch::async, [&] { return bridge.SetMotionDetection(0); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            kWorkerDeadlineMs));
        EXPECT_EQ(result.get(), 0);
        KVMotionDetection record{};
        const auto sent = device_->sent();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.size() != 1u) return record;
        EXPECT_EQ(sent[0].code, kSetMotionCommand);
        EXPECT_TRUE(p2precords::decode_detection(sent[0].payload, record));
        return record;
    }

    test_support::TempDir exchange_;
    std::shared_ptr<SettingsDevice> device_ = std::make_shared<SettingsDevice>();
    std::shared_ptr<FakeConnector> connector_ = std::make_shared<FakeConnector>(device_);
};

TEST_F(MotionAreasTest, AreasDrawnInTheSinglePaneAreSentByTheMotionSetter) {
    InitFor(veltro::control::kInitForSinglePane);
    veltro::CMotionAreaWnd* editor = Editor();
    ASSERT_NE(editor, nullptr);
    CtrlDrag(editor, QPoint(10, 20), QPoint(60, 80));
    // The level menu's "3" sets the level of the areas that follow.
    editor->OnMenuCommand(veltro::kMotionMenuLevel1 + 2);
    CtrlDrag(editor, QPoint(150, 100), QPoint(100, 40));
    ASSERT_EQ(editor->GetAreaCount(), 2);

    const KVMotionDetection r = SentMotionRecord();
    EXPECT_EQ(r.OpenIt, 1);
    ASSERT_EQ(r.areanum, 2);
    // The first area got the level 3 too: it was still selected.
    EXPECT_EQ(r.areas[0].sen, 3);
    EXPECT_EQ(r.areas[0].startx, 10);
    EXPECT_EQ(r.areas[0].starty, 20);
    EXPECT_EQ(r.areas[0].Width, 50);
    EXPECT_EQ(r.areas[0].Height, 60);
    EXPECT_EQ(r.areas[1].sen, 3);
    EXPECT_EQ(r.areas[1].startx, 100);
    EXPECT_EQ(r.areas[1].starty, 40);
    EXPECT_EQ(r.areas[1].Width, 50);
    EXPECT_EQ(r.areas[1].Height, 60);
}

TEST_F(MotionAreasTest, WithoutTheSinglePaneNoAreasAreSent) {
    InitFor(veltro::control::kInitForSplitView);
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(SentMotionRecord().areanum, 0);
}

TEST_F(MotionAreasTest, BeforeInitForNoAreasAreSent) {
    EXPECT_EQ(control().split_view(), nullptr);
    EXPECT_EQ(SentMotionRecord().areanum, 0);
}

}  // namespace
