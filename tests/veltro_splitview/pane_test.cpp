// A pane on the offscreen platform: the overlays over a presented picture
// (grab()), the "Loading..." label, the commands and the stop sequence.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <memory>

#include "platform/media/render/render_events.h"
#include "tests/support/h264_clips.h"
#include "tests/veltro_splitview/fake_pane_device.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"
#include "veltro/ui/splitview/pane_overlay.h"
#include "veltro/ui/splitview/split_view_wnd.h"

namespace veltro {
namespace {

using veltro_test::FakePaneDevice;
using veltro_test::pump_until;

constexpr uint32_t kDevice = 0x40000011u;

class PaneTest : public ::testing::Test {
protected:
    PaneTest() {
        veltro_test::app();
        control = std::make_unique<QWidget>();
        control->resize(641, 481);
        split = new CSplitViewWnd(control.get());
        split->setGeometry(0, 0, 641, 481);
        split->SetControl(&messages);
        control->show();
        split->SetLayout(1, 1);
        pane = split->Pane(0);
        QCoreApplication::processEvents();
        messages.Clear();
    }
    // Message 1026 as the present thread sends it, for the whole pane.
    void Present() {
        platform::render::PresentedEvent presented(
            QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size()));
        QCoreApplication::sendEvent(pane, &presented);
    }
    bool WaitPhase(bool on) {
        return pump_until([&] { return pane->OverlayPhase() == on; });
    }
    QColor Shown(QPoint at) { return QColor(pane->grab().toImage().pixel(at)); }

    veltro_test::MessageCollector messages;
    std::unique_ptr<QWidget> control;
    CSplitViewWnd* split = nullptr;
    CVideoPaneWnd* pane = nullptr;
    std::shared_ptr<FakePaneDevice> device = std::make_shared<FakePaneDevice>();
};

const QPoint kDotCentre(kRecordingDotInset + kRecordingDotSize / 2,
                        kRecordingDotInset + kRecordingDotSize / 2);

TEST_F(PaneTest, TheRecordingDotBlinksOverAPresentedPicture) {
    pane->Bind(kDevice, 0, device);
    pane->SetRecordingState();
    EXPECT_TRUE(pane->Recording());
    EXPECT_EQ(pane->OverlayFlags(), kOverlayRecordingDot);
    // No picture presented yet: nothing to draw over.
    ASSERT_TRUE(WaitPhase(true));
    EXPECT_EQ(Shown(kDotCentre), kDefaultBackgroundColor);
    Present();
    ASSERT_TRUE(WaitPhase(true));
    EXPECT_EQ(Shown(kDotCentre).rgb(), kRecordingDotColour);
    ASSERT_TRUE(WaitPhase(false));
    EXPECT_EQ(Shown(kDotCentre), kDefaultBackgroundColor);

    pane->ClearRecordingState();
    ASSERT_TRUE(WaitPhase(true));
    EXPECT_EQ(Shown(kDotCentre), kDefaultBackgroundColor);
}

TEST_F(PaneTest, TheAlarmPictureBlinksInTheCentreUntilALeftClick) {
    int alarm_sounds_stopped = 0;
    split->SetAlarmSoundStopper([&] { ++alarm_sounds_stopped; });
    pane->Bind(kDevice, 0, device);
    pane->StartAlarmBlink();
    Present();
    ASSERT_TRUE(WaitPhase(true));
    const QImage& picture = alarm_picture();
    const QPoint origin((pane->width() - picture.width()) / 2,
                        (pane->height() - picture.height()) / 2);
    // Inside the sign: its colour; its key colour (corner): transparent.
    EXPECT_EQ(Shown(origin + QPoint(16, 36)), QColor::fromRgb(kAlarmSignColour));
    EXPECT_EQ(Shown(origin + QPoint(1, 1)), kDefaultBackgroundColor);
    EXPECT_EQ(qAlpha(picture.pixel(0, picture.height() - 1)), 0);

    QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(pane->OverlayFlags(), 0u);
    EXPECT_EQ(alarm_sounds_stopped, 1);
    ASSERT_TRUE(WaitPhase(true));
    EXPECT_EQ(Shown(origin + QPoint(16, 36)), kDefaultBackgroundColor);
}

// The whole road: a decoded picture through the present thread, with the
// dot drawn over it.
TEST_F(PaneTest, TheDotIsDrawnOverTheDecodedPicture) {
    veltro_test::ManualPresent present;
    runtime::CFrameRing ring(runtime::kLiveVideoRing);
    const auto units = veltro_test::clip_units(320, 240, 2, 2);
    CVideoDecDDrawThread thread(&ring, pane, kLiveMaxWidth, kLiveMaxHeight);
    thread.SetDisplayMode(platform::render::kDisplayWholeWindow);
    pane->Bind(kDevice, 0, device);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    thread.DecodeStep();
    ASSERT_TRUE(present.Tick());
    ASSERT_TRUE(pump_until([&] { return pane->PictureRect().isValid(); }));
    EXPECT_EQ(pane->PictureRect(), pane->rect());
    pane->SetRecordingState();
    ASSERT_TRUE(WaitPhase(true));
    const QImage shown = pane->grab().toImage();
    EXPECT_EQ(shown.pixel(kDotCentre), kRecordingDotColour);
    // Elsewhere the picture, not the pane's background.
    EXPECT_NE(QColor(shown.pixel(pane->rect().center())), kDefaultBackgroundColor);
    thread.DetachAll();
}

TEST_F(PaneTest, TheLoadingLabelShowsWhileTheDeviceAwaitsFrames) {
    device->awaiting = true;
    pane->Bind(kDevice, 0, device);
    pane->SetLoading();
    QLabel* label = pane->LoadingLabel();
    ASSERT_TRUE(pump_until([&] { return label->isVisible(); }));
    EXPECT_EQ(label->text(), "Loading...");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->geometry(), QRect(0, pane->height() / 2, pane->width(), 16));
    device->awaiting = false;
    ASSERT_TRUE(pump_until([&] { return !label->isVisible(); }));
    EXPECT_TRUE(pane->MenuEnabled());
    device->gave_up = true;
    ASSERT_TRUE(pump_until([&] { return !pane->MenuEnabled(); }));
}

TEST_F(PaneTest, StopStopsTheDeviceAndFreesThePaneASecondLater) {
    pane->Bind(kDevice, 0, device);
    pane->SetRecordingState();
    pane->Stop();
    EXPECT_TRUE(pane->IsClosing());
    EXPECT_FALSE(pane->Recording());
    ASSERT_TRUE(pump_until([&] { return pane->IsClosed(); }));
    EXPECT_FALSE(pane->IsBound());
    EXPECT_FALSE(pane->IsClosing());
    EXPECT_TRUE(pane->MenuEnabled());
    const std::vector<std::string> stopped{"stop-record", "stop-talk", "stop-video", "stop-audio"};
    EXPECT_EQ(device->Calls(), stopped);
}

TEST_F(PaneTest, ADeviceBoundDuringTheStopKeepsThePane) {
    pane->Bind(kDevice, 0, device);
    pane->Stop();
    auto next = std::make_shared<FakePaneDevice>();
    pane->Bind(kDevice + 1, 0, next);
    ASSERT_TRUE(pump_until([&] { return !pane->IsClosing(); }));
    EXPECT_EQ(pane->Binding().dev_id, kDevice + 1);
    EXPECT_EQ(pane->Binding().device, next);
    EXPECT_FALSE(pane->IsClosed());
}

TEST_F(PaneTest, CommandsOfAFreePaneDoNothing) {
    pane->OnCommand(kPaneCmdSnapshot);
    pane->OnCommand(kPaneCmdStartRecord);
    pane->Stop();
    EXPECT_FALSE(pane->IsClosing());
    EXPECT_FALSE(pane->Recording());
    EXPECT_EQ(device->CallCount(), 0u);
}

// Pixels of a band across the pane's middle that are not its background.
int TextPixels(const QImage& shown, const QColor& background) {
    int count = 0;
    const int middle = shown.height() / 2;
    for (int y = middle - 12; y <= middle + 12; ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (QColor(shown.pixel(x, y)) != background) ++count;
    return count;
}

// The colour of the band's pixel that stands out most from the background.
QColor MostContrasting(const QImage& shown, const QColor& background) {
    QColor best = background;
    const int middle = shown.height() / 2;
    for (int y = middle - 12; y <= middle + 12; ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel(shown.pixel(x, y));
            if (contrast_ratio(pixel, background) > contrast_ratio(best, background)) best = pixel;
        }
    }
    return best;
}

// A free pane says that no video plays in it, in the language table's
// words and readable on the host's background, light or dark; a bound one
// does not.
TEST_F(PaneTest, AFreePaneSaysNoVideo) {
    std::vector<std::string> asked;
    split->SetTextLookup([&](std::string_view key) {
        asked.emplace_back(key);
        return QStringLiteral("No video");
    });
    for (const QColor background : {kDefaultBackgroundColor, QColor(0x22, 0x1F, 0x1E)}) {
        split->SetBackgroundColor(background);
        const QImage shown = pane->grab().toImage();
        EXPECT_GT(TextPixels(shown, background), 20) << background.name().toStdString();
        EXPECT_GE(contrast_ratio(MostContrasting(shown, background), background), 4.5)
            << background.name().toStdString();
    }
    // Looked up once, however often the panes paint.
    EXPECT_EQ(asked, std::vector<std::string>{kNoVideoTextKey});
    pane->Bind(kDevice, 0, device);
    EXPECT_EQ(TextPixels(pane->grab().toImage(), QColor(0x22, 0x1F, 0x1E)), 0);
    pane->ClearBinding();
    EXPECT_GT(TextPixels(pane->grab().toImage(), QColor(0x22, 0x1F, 0x1E)), 20);
}

// Text colours for any background reach a contrast of 4.5:1.
TEST(PaneText, ReadableOnEveryBackground) {
    for (int grey = 0; grey < 256; grey += 5) {
        const QColor background(grey, grey, grey);
        EXPECT_GE(contrast_ratio(readable_text_on(background), background), 4.5) << grey;
    }
    for (const QColor background : {QColor(0x22, 0x1F, 0x1E), QColor(240, 240, 250),
                                    QColor(0, 0, 255), QColor(255, 255, 0), QColor(255, 0, 0)}) {
        EXPECT_GE(contrast_ratio(readable_text_on(background), background), 4.5)
            << background.name().toStdString();
    }
    EXPECT_NEAR(contrast_ratio(Qt::black, Qt::white), 21.0, 1e-9);
}

// The whole road of a stream the decoder cannot show (4:4:4), in the order
// the control takes it (the decoder runs before the pane is bound): the pane
// says so over its centre until a picture comes or the binding ends.
TEST_F(PaneTest, AStreamThatCannotBeShownIsSaidUntilAPictureComes) {
    veltro_test::ManualPresent present;
    runtime::CFrameRing ring(runtime::kLiveVideoRing);
    test_support::ClipOptions options;
    options.frames = 3;
    options.key_interval = 3;
    options.pix_fmt = "yuv444p";
    options.x264_params = "repeat-headers=1";
    const auto unsupported = test_support::access_units(test_support::h264_clip(options));
    const QColor background(0x22, 0x1F, 0x1E);
    split->SetBackgroundColor(background);
    split->SetTextLookup([](std::string_view key) {
        return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    });
    CVideoDecDDrawThread thread(&ring, pane, kLiveMaxWidth, kLiveMaxHeight);
    for (size_t i = 0; i < unsupported.size(); ++i)
        ASSERT_TRUE(veltro_test::push_unit(ring, unsupported[i], static_cast<uint32_t>(40 * i)));
    thread.DecodeStep();
    ASSERT_TRUE(pump_until([&] { return pane->StreamUnsupported(); }));
    pane->Bind(kDevice, 0, device);
    EXPECT_TRUE(pane->StreamUnsupported());
    // The notice: light words on a dark plate in the middle.
    const QImage told = pane->grab().toImage();
    EXPECT_GT(TextPixels(told, background), 100);
    EXPECT_GE(contrast_ratio(MostContrasting(told, background), background), 4.5);

    const auto shown = veltro_test::clip_units(320, 240, 2, 2);
    ASSERT_TRUE(veltro_test::push_unit(ring, shown[0], 200));
    thread.DecodeStep();
    ASSERT_TRUE(present.Tick());
    ASSERT_TRUE(pump_until([&] { return !pane->StreamUnsupported(); }));

    // Told again, then the pane is freed: nothing is said any more.
    ASSERT_TRUE(veltro_test::push_unit(ring, unsupported[0], 240));
    thread.DecodeStep();
    ASSERT_TRUE(pump_until([&] { return pane->StreamUnsupported(); }));
    pane->ClearBinding();
    EXPECT_FALSE(pane->StreamUnsupported());
    thread.DetachAll();
}

TEST_F(PaneTest, AClickSelectsThePaneAndReachesTheControl) {
    split->SetLayout(2, 2);
    CVideoPaneWnd* third = split->Pane(2);
    third->Click();
    ASSERT_TRUE(
        pump_until([&] { return messages.Count(veltro_test::ControlNotice::kLeftButtonUp) == 1; }));
    EXPECT_EQ(split->SelectedIndex(), 2);
    EXPECT_EQ(messages.Last(veltro_test::ControlNotice::kPaneSelected), 2);
}

}  // namespace
}  // namespace veltro
