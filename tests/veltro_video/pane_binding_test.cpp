// The pane widget's side of the renderer on the offscreen platform: what
// grab() shows, the zoom by wheel and overview box, and a widget that goes
// before its render target.
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/media/render/render_events.h"
#include "platform/media/render/window_binding.h"
#include "platform/media/render/yuv_convert.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"

namespace veltro {
namespace {

using platform::render::CDDrawRenderTarget;
using veltro_test::pump_until;

// Counts message 1026 as the widget itself sees it.
class PresentCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == platform::render::kPresentedEvent) {
            rects.push_back(static_cast<platform::render::PresentedEvent*>(e)->TargetRect());
        }
        return false;
    }
    std::vector<QRect> rects;
};

class PaneBindingTest : public ::testing::Test {
protected:
    PaneBindingTest() : ring(runtime::kLiveVideoRing) {}
    std::unique_ptr<QWidget> MakePane(int w, int h) {
        auto pane = std::make_unique<QWidget>();
        pane->resize(w, h);
        pane->show();
        return pane;
    }
    veltro_test::ManualPresent present;
    runtime::CFrameRing ring;
};

// The picture that the tables make of the clip's first picture.
QImage expected_picture(const std::vector<uint8_t>& unit) {
    decoder::CH264Decoder decoder;
    decoder.Open(kLiveMaxWidth, kLiveMaxHeight);
    decoder::DecodedPicture p{};
    decoder.Decode(unit.data(), static_cast<uint32_t>(unit.size()), &p);
    QImage image(static_cast<int>(p.width), static_cast<int>(p.height), QImage::Format_RGB32);
    if (!p.present) return QImage();
    // The tables' lookups, not the vectorised path the pane draws with, in
    // the clip's range (libx264's clips do not say: limited).
    EXPECT_EQ(p.full_range, 0u);
    platform::render::convert_i420_to_rgb32_by_lookup(
        {p.y, p.u, p.v, p.y_stride, p.uv_stride, p.width, p.height}, image.bits(),
        static_cast<uint32_t>(image.bytesPerLine()), platform::render::YuvRange::kLimited);
    return image;
}

// Pixels whose red, green or blue differ (an image of another size: all).
int differing_pixels(const QImage& shown_any, const QImage& expected) {
    const QImage shown = shown_any.convertToFormat(QImage::Format_RGB32);
    if (shown.size() != expected.size()) return expected.width() * expected.height();
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if ((shown.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF)) ++differing;
        }
    }
    return differing;
}

TEST_F(PaneBindingTest, GrabShowsTheDecodedPictureAfterThePresent) {
    const auto units = veltro_test::clip_units(320, 240, 5, 5);
    auto pane = MakePane(320, 240);
    PresentCounter counter;
    pane->installEventFilter(&counter);
    CVideoDecDDrawThread thread(&ring, pane.get(), kLiveMaxWidth, kLiveMaxHeight);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    thread.DecodeStep();
    ASSERT_EQ(thread.GetStats().pictures, 1u);
    ASSERT_TRUE(present.Tick());
    ASSERT_TRUE(pump_until([&] { return counter.rects.size() == 1; }));
    EXPECT_EQ(counter.rects[0].size(), QSize(320, 240));

    const QImage expected = expected_picture(units[0]);
    // What grab() renders, and what the present's own paint wrote into the
    // window's backing store (straight from the YUV picture).
    EXPECT_EQ(differing_pixels(pane->grab().toImage(), expected), 0);
    QBackingStore* store = pane->backingStore();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->paintDevice()->devType(), QInternal::Image);
    const auto* pixels = static_cast<const QImage*>(store->paintDevice());
    const QRect in_store(pane->mapTo(pane->window(), QPoint(0, 0)), pane->size());
    EXPECT_TRUE(pump_until([&] { return differing_pixels(pixels->copy(in_store), expected) == 0; }))
        << differing_pixels(pixels->copy(in_store), expected) << " pixels differ";
}

TEST_F(PaneBindingTest, LargePictureInASmallPaneIsConvertedAtThePaneSize) {
    const auto units = veltro_test::clip_units(1280, 720, 2, 2);
    auto pane = MakePane(320, 180);
    CVideoDecDDrawThread thread(&ring, pane.get(), kLiveMaxWidth, kLiveMaxHeight);
    thread.SetDisplayMode(platform::render::kDisplayKeepAspect);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    thread.DecodeStep();
    ASSERT_TRUE(present.Tick());
    auto target = thread.Targets().at(0);
    ASSERT_TRUE(pump_until([&] { return target->GetCounters().presented == 1; }));
    // The picture waits at the pane's size, not its own.
    EXPECT_EQ(target->Front().picture.width, 320u);
    // testsrc is magenta at (400, 300): the pane shows the picture.
    const QImage shown = pane->grab().toImage();
    EXPECT_GT(qRed(shown.pixel(100, 75)), 200);
    EXPECT_LT(qGreen(shown.pixel(100, 75)), 60);
    EXPECT_GT(qBlue(shown.pixel(100, 75)), 200);
}

TEST_F(PaneBindingTest, WidgetDestroyedUnderItsTargetIsNeverPresentedAgain) {
    const auto units = veltro_test::clip_units(320, 240, 5, 5);
    auto pane = MakePane(320, 240);
    CVideoDecDDrawThread thread(&ring, pane.get(), kLiveMaxWidth, kLiveMaxHeight);
    auto target = thread.Targets().at(0);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    thread.DecodeStep();
    ASSERT_TRUE(target->PresentPending());
    // The pane goes while its picture waits for the blank.
    ASSERT_TRUE(pump_until([&] { return present.Blank().Waiting(); }));
    pane.reset();
    EXPECT_EQ(target->Window(), nullptr);
    EXPECT_FALSE(target->PresentPending());
    ASSERT_TRUE(present.Tick());
    ASSERT_TRUE(veltro_test::push_unit(ring, units[1], 40));
    thread.DecodeStep();
    EXPECT_EQ(thread.GetStats().pictures, 2u);
    EXPECT_EQ(target->GetCounters().drawn, 1u);
    const uint8_t y = 0;
    const uint8_t c = 128;
    EXPECT_EQ(target->RenderTargetDraw(&y, 320, &c, &c, 160, 0), platform::render::kDrawNotEnabled);
    ASSERT_TRUE(pump_until([&] { return !present.Blank().Waiting(); }));
    EXPECT_EQ(target->GetCounters().presented, 0u);
}

// A pane that changes devices: the old decode thread goes, and a new one
// binds the same widget before the old target's release reaches it. The
// release ends the old binding only; the new thread's pictures are shown.
TEST_F(PaneBindingTest, ANewThreadOnTheSameWidgetKeepsItAfterTheOldOnesRelease) {
    const auto units = veltro_test::clip_units(320, 240, 2, 2);
    auto pane = MakePane(320, 240);
    auto old_thread =
        std::make_unique<CVideoDecDDrawThread>(&ring, pane.get(), kLiveMaxWidth, kLiveMaxHeight);
    old_thread.reset();
    CVideoDecDDrawThread thread(&ring, pane.get(), kLiveMaxWidth, kLiveMaxHeight);
    auto target = thread.Targets().at(0);
    ASSERT_TRUE(pump_until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return pane->findChildren<platform::render::WindowBinding*>().size() == 1;
    }));
    EXPECT_EQ(target->Window(), pane.get());
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    thread.DecodeStep();
    ASSERT_TRUE(present.Tick());
    EXPECT_TRUE(pump_until([&] { return target->GetCounters().presented == 1; }));
}

TEST_F(PaneBindingTest, AttachWindowTakesFiveDistinctWidgets) {
    CVideoDecDDrawThread thread(&ring, nullptr, kLiveMaxWidth, kLiveMaxHeight);
    std::vector<std::unique_ptr<QWidget>> panes;
    for (int i = 0; i < 6; ++i)
        panes.push_back(MakePane(64, 48));
    EXPECT_EQ(thread.AttachWindow(nullptr), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(thread.AttachWindow(panes[static_cast<size_t>(i)].get()), 1) << i;
    EXPECT_EQ(thread.AttachWindow(panes[5].get()), 0);
    thread.DetachAll();
    EXPECT_EQ(thread.AttachWindow(panes[0].get()), 1);
    EXPECT_EQ(thread.AttachWindow(panes[0].get()), 0);
    // Letting go of the targets takes the bindings off the widgets.
    thread.DetachAll();
    ASSERT_TRUE(pump_until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return panes[0]->findChildren<platform::render::WindowBinding*>().isEmpty();
    }));
}

TEST_F(PaneBindingTest, WheelZoomsAndTheOverviewBoxMovesTheZoom) {
    const auto units = veltro_test::clip_units(640, 480, 2, 2);
    auto pane = MakePane(640, 480);
    CVideoDecDDrawThread thread(&ring, pane.get(), kLiveMaxWidth, kLiveMaxHeight);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    thread.DecodeStep();
    ASSERT_TRUE(present.Tick());
    auto target = thread.Targets().at(0);
    ASSERT_TRUE(pump_until([&] { return target->GetCounters().presented == 1; }));

    const QPointF centre(320, 240);
    QWheelEvent away(centre, pane->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane.get(), &away);
    EXPECT_EQ(target->ZoomRect(), QRect(40, 30, 560, 420));
    // The zoom shows the picture again at the next blank.
    ASSERT_TRUE(present.Tick());
    ASSERT_TRUE(pump_until([&] { return target->GetCounters().presented == 2; }));

    // A press in the overview box's top left corner moves the zoom there.
    const QRect box = target->Front().overview_box;
    EXPECT_EQ(box, QRect(640 - 96 - 4, 480 - 72 - 4, 96, 72));
    QTest::mousePress(pane.get(), Qt::LeftButton, Qt::NoModifier, box.topLeft());
    EXPECT_EQ(target->ZoomRect(), QRect(0, 0, 560, 420));
    QTest::mouseRelease(pane.get(), Qt::LeftButton, Qt::NoModifier, box.topLeft());

    // The overview's outline is drawn in white inside the box.
    const QImage shown = pane->grab().toImage();
    EXPECT_EQ(shown.pixel(box.left(), box.top()) & 0xFFFFFF, 0xFFFFFFu);

    QWheelEvent towards(centre, pane->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane.get(), &towards);
    EXPECT_EQ(target->ZoomRect(), QRect(0, 0, 640, 480));
}

}  // namespace
}  // namespace veltro

namespace veltro {
namespace {

// A pane that paints its own background, opaque as the split view's are.
class BackgroundPane : public QWidget {
public:
    explicit BackgroundPane(const QColor& colour) : colour_(colour) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour_);
    }

private:
    QColor colour_;
};

// A 16:9 picture in a 5:4 pane keeps its shape unless asked otherwise: it
// fills the pane's width, centred, and the bars above and below show the
// pane's own background, also where a whole-window picture was before.
TEST_F(PaneBindingTest, PictureKeepsItsShapeWithThePanesBackgroundAround) {
    const auto units = veltro_test::clip_units(320, 180, 3, 3);
    const QColor background(10, 200, 30);
    BackgroundPane pane(background);
    pane.resize(320, 256);
    pane.show();
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    auto target = thread.Targets().at(0);
    const auto show = [&](size_t unit) {
        ASSERT_TRUE(veltro_test::push_unit(ring, units[unit], static_cast<uint32_t>(40 * unit)));
        thread.DecodeStep();
        ASSERT_TRUE(present.Tick());
        ASSERT_TRUE(pump_until([&] { return target->GetCounters().presented == unit + 1; }));
    };
    const QRect shaped(0, 38, 320, 180);

    // Without a word from its owner the thread keeps the shape.
    show(0);
    EXPECT_EQ(target->DisplayMode(), platform::render::kDisplayKeepAspect);
    EXPECT_EQ(target->Front().target, shaped);

    // Asked to fill the pane, the picture covers it all.
    thread.SetDisplayMode(platform::render::kDisplayWholeWindow);
    show(1);
    EXPECT_EQ(target->Front().target, QRect(0, 0, 320, 256));

    // Back to its shape: the pane's paint has the background in the bars.
    thread.SetDisplayMode(platform::render::kDisplayKeepAspect);
    show(2);
    EXPECT_EQ(target->Front().target, shaped);
    const QImage shown = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const int y : {0, 20, 37, 218, 240, 255})
        EXPECT_EQ(shown.pixel(160, y), background.rgb()) << "bar row " << y;
    // testsrc's middle is not the background.
    EXPECT_NE(shown.pixel(160, 128), background.rgb());
}

TEST_F(PaneBindingTest, MovingTheTopLevelWindowMovesTheTargetOnTheScreen) {
    QWidget top;
    top.resize(400, 300);
    auto* pane = new QWidget(&top);
    pane->setGeometry(40, 30, 320, 240);
    top.move(100, 100);
    top.show();
    CVideoDecDDrawThread thread(&ring, pane, kLiveMaxWidth, kLiveMaxHeight);
    auto target = thread.Targets().at(0);
    const QPoint before = target->WindowRect().topLeft();
    top.move(300, 200);
    ASSERT_TRUE(pump_until([&] { return target->WindowRect().topLeft() != before; }));
    EXPECT_EQ(target->WindowRect(), QRect(pane->mapToGlobal(QPoint(0, 0)), QSize(320, 240)));
}

}  // namespace
}  // namespace veltro
