// The present thread on a manual vertical-blank source, with plain QObjects
// as windows (the widget side is tested with the video control).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/media/render/front_paint.h"
#include "platform/media/render/present_thread.h"
#include "platform/media/render/render_events.h"
#include "platform/media/render/render_target.h"
#include "tests/support/thread_refusal.h"

namespace platform::render {
namespace {

QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "platform_render_present_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit.
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    return *application;
}

// Counts what the present thread posts to a window.
class FakeWindow : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == kPresentedEvent) {
            rects.push_back(static_cast<PresentedEvent*>(e)->TargetRect());
            return true;
        }
        if (e->type() == invalidate_event_type()) {
            ++invalidated;
            return true;
        }
        return QObject::event(e);
    }
    std::vector<QRect> rects;
    int invalidated = 0;
};

// Processes the GUI thread's events until `done` holds, or 5 s pass.
template <typename F>
bool pump_until(F done, uint32_t timeout_ms = 5000) {
    const uint32_t start = platform::tick_ms();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (platform::tick_elapsed(start, platform::tick_ms()) > timeout_ms) return done();
    }
    return true;
}

// A flat grey picture of any size.
struct Picture {
    Picture(uint32_t w, uint32_t h, uint8_t luma = 100)
        : width(w),
          height(h),
          y(size_t{w} * h, luma),
          u(size_t{w / 2} * (h / 2), 128),
          v(size_t{w / 2} * (h / 2), 128) {}
    int DrawInto(CDDrawRenderTarget& t, uint32_t mode = 1, uint32_t tag = 0,
                 PictureKeep keep = {}) {
        return t.RenderTargetDraw(y.data(), width, u.data(), v.data(), width / 2, mode, tag,
                                  std::move(keep));
    }
    uint32_t width, height;
    std::vector<uint8_t> y, u, v;
};

class PresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        present_machinery().Stop();
        blank = std::make_shared<ManualVerticalBlank>();
        ASSERT_TRUE(present_machinery().Start(blank));
    }
    void TearDown() override {
        present_machinery().SetDrawCallback(nullptr);
        present_machinery().Stop();
    }
    // Lets the present thread through one blank once it waits for it.
    void Tick() {
        ASSERT_TRUE(pump_until([&] { return blank->Waiting(); }));
        blank->Tick();
    }
    std::shared_ptr<ManualVerticalBlank> blank;
};

TEST_F(PresentTest, OnePresentPerTickHoweverManyPicturesWereDrawn) {
    FakeWindow window;
    CDDrawRenderTarget target(&window);
    target.SetWindowRect({0, 0, 1024, 768});
    ASSERT_EQ(target.CreateDDrawRenderer(640, 480), kDrawOk);
    Picture picture(640, 480);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(picture.DrawInto(target), kDrawOk);
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 1; }));
    EXPECT_EQ(window.rects[0], QRect(192, 144, 640, 480));
    const auto counters = target.GetCounters();
    EXPECT_EQ(counters.drawn, 5u);
    EXPECT_EQ(counters.presented, 1u);
    EXPECT_EQ(counters.replaced, 4u);
    EXPECT_EQ(blank->Consumed(), 1u);

    ASSERT_EQ(picture.DrawInto(target), kDrawOk);
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 2; }));
    EXPECT_EQ(blank->Consumed(), 2u);
}

// The present thread refused when the first target starts it: pictures are
// drawn all the same, the next picture asks for the thread again and is
// presented once the system gives one. An explicit stop ends the asking.
TEST_F(PresentTest, AThreadRefusedAtTheStartIsAskedForAgainAtTheNextPicture) {
    REQUIRE_THREAD_REFUSAL();
    FakeWindow window;
    CDDrawRenderTarget target(&window);
    target.SetWindowRect({0, 0, 640, 480});
    ASSERT_EQ(target.CreateDDrawRenderer(640, 480), kDrawOk);
    Picture picture(640, 480);
    present_machinery().Stop();
    {
        test_support::ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        EXPECT_FALSE(present_machinery().Start(blank));
        ASSERT_EQ(picture.DrawInto(target), kDrawOk);
        EXPECT_FALSE(present_machinery().IsRunning());
    }
    // Stopped on purpose, it is not asked for again.
    present_machinery().Stop();
    ASSERT_EQ(picture.DrawInto(target), kDrawOk);
    EXPECT_FALSE(present_machinery().IsRunning());

    {
        test_support::ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        EXPECT_FALSE(present_machinery().Start(blank));
    }
    ASSERT_EQ(picture.DrawInto(target), kDrawOk);
    EXPECT_TRUE(present_machinery().IsRunning());
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 1; }));
    EXPECT_EQ(target.GetCounters().presented, 1u);
}

TEST_F(PresentTest, OneBlankServesEveryWindow) {
    FakeWindow a;
    FakeWindow b;
    CDDrawRenderTarget ta(&a);
    CDDrawRenderTarget tb(&b);
    ta.SetWindowRect({0, 0, 320, 240});
    tb.SetWindowRect({320, 0, 320, 240});
    ASSERT_EQ(ta.CreateDDrawRenderer(320, 240), kDrawOk);
    ASSERT_EQ(tb.CreateDDrawRenderer(320, 240), kDrawOk);
    Picture picture(320, 240);
    ASSERT_EQ(picture.DrawInto(ta), kDrawOk);
    ASSERT_EQ(picture.DrawInto(tb), kDrawOk);
    ASSERT_TRUE(pump_until([&] { return blank->Waiting(); }));
    ASSERT_TRUE(pump_until([&] { return ta.HasPicture() && tb.HasPicture(); }));
    blank->Tick();
    ASSERT_TRUE(pump_until([&] { return a.rects.size() == 1 && b.rects.size() == 1; }));
    EXPECT_EQ(blank->Consumed(), 1u);
}

TEST_F(PresentTest, RectangleOnAMonitorLeftOfThePrimaryStaysNegative) {
    FakeWindow window;
    CDDrawRenderTarget target(&window);
    target.SetWindowRect({-1600, -200, 1024, 768});
    ASSERT_EQ(target.CreateDDrawRenderer(640, 480), kDrawOk);
    Picture picture(640, 480);
    ASSERT_EQ(picture.DrawInto(target), kDrawOk);
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 1; }));
    EXPECT_EQ(window.rects[0], QRect(-1408, -56, 640, 480));
}

void shift_right(QObject*, QRect* rect) {
    rect->translate(7, 0);
}

TEST_F(PresentTest, DrawCallbackChangesWhatTheWindowReceives) {
    FakeWindow window;
    CDDrawRenderTarget target(&window);
    target.SetWindowRect({0, 0, 640, 480});
    ASSERT_EQ(target.CreateDDrawRenderer(640, 480), kDrawOk);
    present_machinery().SetDrawCallback(shift_right);
    Picture picture(640, 480);
    ASSERT_EQ(picture.DrawInto(target), kDrawOk);
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 1; }));
    EXPECT_EQ(window.rects[0], QRect(7, 0, 640, 480));
}

// A callback that leaves the present list itself, as a caller destroying a
// target from its draw callback does.
std::atomic<CDDrawRenderTarget*> g_released_in_callback{nullptr};
std::atomic<bool> g_callback_returned{false};
void release_a_target(QObject*, QRect*) {
    if (CDDrawRenderTarget* t = g_released_in_callback.exchange(nullptr)) t->Release();
    g_callback_returned = true;
}

TEST_F(PresentTest, DrawCallbackMayLeaveThePresentListWithoutADeadlock) {
    FakeWindow window;
    FakeWindow other_window;
    CDDrawRenderTarget target(&window);
    CDDrawRenderTarget other(&other_window);
    target.SetWindowRect({0, 0, 64, 48});
    ASSERT_EQ(target.CreateDDrawRenderer(64, 48), kDrawOk);
    ASSERT_EQ(other.CreateDDrawRenderer(64, 48), kDrawOk);
    g_callback_returned = false;
    g_released_in_callback = &other;
    present_machinery().SetDrawCallback(release_a_target);
    Picture picture(64, 48);
    ASSERT_EQ(picture.DrawInto(target), kDrawOk);
    Tick();
    if (!pump_until([&] { return g_callback_returned.load(); }, 20000)) {
        // The present thread hangs on its own list lock: nothing can stop
        // it, so end here rather than hang in the tear-down.
        ADD_FAILURE() << "the draw callback ran under the present list's lock";
        std::fflush(stdout);
        std::_Exit(1);
    }
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 1; }));
    EXPECT_FALSE(other.Enabled());
    // Setting the callback returns once no callback runs any more.
    present_machinery().SetDrawCallback(nullptr);
}

TEST_F(PresentTest, DrawingBeforeCreationOrWithoutAWindowReturnsMinusOne) {
    FakeWindow window;
    CDDrawRenderTarget target(&window);
    Picture picture(64, 48);
    EXPECT_EQ(picture.DrawInto(target), kDrawNotEnabled);
    CDDrawRenderTarget windowless(nullptr);
    EXPECT_EQ(windowless.CreateDDrawRenderer(64, 48), kDrawNotEnabled);
    EXPECT_EQ(picture.DrawInto(windowless), kDrawNotEnabled);
}

TEST_F(PresentTest, DestroyedWindowIsNeverPresentedAgain) {
    auto window = std::make_unique<FakeWindow>();
    CDDrawRenderTarget target(window.get());
    target.SetWindowRect({0, 0, 64, 48});
    ASSERT_EQ(target.CreateDDrawRenderer(64, 48), kDrawOk);
    Picture picture(64, 48);
    ASSERT_EQ(picture.DrawInto(target), kDrawOk);
    // The window goes while its picture waits for the blank.
    ASSERT_TRUE(pump_until([&] { return blank->Waiting(); }));
    target.DetachWindow();
    window.reset();
    blank->Tick();
    EXPECT_EQ(picture.DrawInto(target), kDrawNotEnabled);
    EXPECT_FALSE(target.PresentPending());
    // The present thread went back to waiting for work without presenting.
    ASSERT_TRUE(pump_until([&] { return !blank->Waiting(); }));
    EXPECT_EQ(target.GetCounters().presented, 0u);
}

TEST_F(PresentTest, NewSizeRecreatesAndChangedWindowRecomputes) {
    FakeWindow window;
    CDDrawRenderTarget target(&window);
    target.SetWindowRect({0, 0, 1024, 768});
    target.CheckForChange(640, 480);
    ASSERT_TRUE(target.Enabled());
    Picture picture(640, 480);
    ASSERT_EQ(picture.DrawInto(target, 2), kDrawOk);  // mode 0 -> 2 asks for a repaint
    EXPECT_EQ(target.TargetRect(), QRect(0, 0, 1024, 768));
    ASSERT_TRUE(pump_until([&] { return window.invalidated >= 1; }));

    target.CheckForChange(1280, 720);
    EXPECT_EQ(target.SourceWidth(), 1280u);
    EXPECT_EQ(target.TargetRect(), QRect(0, 96, 1024, 576));
    EXPECT_EQ(target.ZoomRect(), QRect(0, 0, 1280, 720));
}

// Shown smaller than itself, the picture waits in YUV at the shown size,
// and the paint converts it once, as it is.
TEST_F(PresentTest, PictureWaitsInYuvAtTheShownSize) {
    FakeWindow window;
    CDDrawRenderTarget target(&window);
    target.SetWindowRect({0, 0, 480, 270});
    ASSERT_EQ(target.CreateDDrawRenderer(1920, 1080), kDrawOk);
    Picture picture(1920, 1080);
    ASSERT_EQ(picture.DrawInto(target, 2), kDrawOk);
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 1; }));
    const FrontView view = target.Front();
    EXPECT_EQ(view.picture.width, 480u);
    EXPECT_EQ(view.picture.height, 270u);
    EXPECT_EQ(view.picture.Planes().width, 480u);
    EXPECT_EQ(view.target, QRect(0, 0, 480, 270));

    QImage shown(480, 270, QImage::Format_RGB32);
    shown.fill(Qt::red);
    FramePainter painter;
    {
        QPainter p(&shown);
        ASSERT_TRUE(painter.Paint(p, view));
    }
    EXPECT_TRUE(painter.LastPaintWasDirect());
    // Flat grey 100 stays grey 100 however it is scaled.
    for (const QPoint& at : {QPoint(0, 0), QPoint(479, 269), QPoint(240, 135)})
        EXPECT_EQ(shown.pixel(at) & 0xFFFFFF, 0x646464u) << at.x() << "," << at.y();
}

// Converted to another size straight into a window's pixels, a picture
// leaves every pixel beside and below its target as it was, whatever the
// target's width (the scaler writes past the end of its rows).
TEST(FramePainterTest, ScaledPaintLeavesThePixelsBesideTheTarget) {
    app();
    Picture source(704, 576, 120);
    RenderPicture picture;
    picture.mode = SurfaceMode::kRgb32;
    picture.width = 704;
    picture.height = 576;
    for (const auto* plane : {&source.y, &source.u, &source.v}) {
        picture.planes.append(reinterpret_cast<const char*>(plane->data()),
                              static_cast<qsizetype>(plane->size()));
        picture.planes.append(QByteArray(RenderPicture::kPlaneGapBytes, '\0'));
    }
    ASSERT_EQ(picture.Planes().width, 704u);
    struct Case {
        QRect target;
        bool direct;  // else drawn: the scaler would write past the window's last pixel
    };
    for (const auto& [target, direct] :
         {Case{{0, 0, 317, 179}, true}, Case{{5, 3, 321, 237}, true}, Case{{0, 0, 640, 240}, true},
          Case{{1, 1, 639, 239}, false}}) {
        SCOPED_TRACE(std::to_string(target.width()) + "x" + std::to_string(target.height()));
        FrontView view;
        view.picture = picture;
        view.source_width = 704;
        view.source_height = 576;
        view.zoom = QRect(0, 0, 704, 576);
        view.target = target;
        QImage window(640, 240, QImage::Format_RGB32);
        window.fill(Qt::blue);
        FramePainter painter;
        {
            QPainter p(&window);
            ASSERT_TRUE(painter.Paint(p, view));
        }
        EXPECT_EQ(painter.LastPaintWasDirect(), direct);
        int changed_outside = 0;
        int unpainted_inside = 0;
        for (int y = 0; y < window.height(); ++y) {
            for (int x = 0; x < window.width(); ++x) {
                const bool blue = (window.pixel(x, y) & 0xFFFFFF) == 0x0000FF;
                if (!target.contains(x, y) && !blue) ++changed_outside;
                if (target.contains(x, y) && blue) ++unpainted_inside;
            }
        }
        EXPECT_EQ(changed_outside, 0);
        EXPECT_EQ(unpainted_inside, 0);
    }
}

struct ModeCase {
    SurfaceMode mode;
    QImage::Format format;  // of the window's pixels
};

class SurfaceModeTest : public PresentTest, public ::testing::WithParamInterface<ModeCase> {};

// At its own size the paint writes the tables' values, whether it writes
// straight into the window's pixels or draws a converted picture.
TEST_P(SurfaceModeTest, NativeSizeKeepsTheTablesValues) {
    FakeWindow window;
    CDDrawRenderTarget target(&window);
    target.SetPreferredSurfaceMode(GetParam().mode);
    target.SetWindowRect({0, 0, 64, 48});
    ASSERT_EQ(target.CreateDDrawRenderer(32, 24), kDrawOk);
    EXPECT_EQ(target.Mode(), GetParam().mode);
    Picture picture(32, 24, 81);
    std::fill(picture.u.begin(), picture.u.end(), 90);
    std::fill(picture.v.begin(), picture.v.end(), 240);
    ASSERT_EQ(picture.DrawInto(target, kDisplayNativeSize), kDrawOk);
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 1; }));
    const FrontView view = target.Front();
    ASSERT_EQ(view.picture.Planes().width, 32u);
    EXPECT_EQ(static_cast<uint8_t>(view.picture.planes[0]), 81);
    ASSERT_EQ(view.target, QRect(16, 12, 32, 24));

    struct PaintCase {
        const char* name;
        bool clipped;  // a painter clip: no direct write
        bool direct;
    };
    for (const PaintCase& c : {PaintCase{"straight into the pixels", false, true},
                               PaintCase{"clipped, drawn", true, false}}) {
        SCOPED_TRACE(c.name);
        QImage shown(64, 48, GetParam().format);
        shown.fill(Qt::blue);
        FramePainter painter;
        {
            QPainter p(&shown);
            if (c.clipped) p.setClipRect(QRect(0, 0, 64, 48));
            ASSERT_TRUE(painter.Paint(p, view));
        }
        EXPECT_EQ(painter.LastPaintWasDirect(), c.direct);
        const uint8_t* bits = shown.constScanLine(12) + 16 * shown.depth() / 8;
        if (GetParam().format == QImage::Format_RGB16) {
            EXPECT_EQ(bits[0] | bits[1] << 8, 0xE861);
        } else {
            EXPECT_EQ(bits[0], 0x0E);
            EXPECT_EQ(bits[1], 0x0F);
            EXPECT_EQ(bits[2], 0xEE);
        }
        // Outside the target the window keeps its own pixels.
        EXPECT_EQ(shown.pixel(15, 12) & 0xFFFFFF, 0x0000FFu);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SurfaceModeTest,
                         ::testing::Values(ModeCase{SurfaceMode::kRgb32, QImage::Format_RGB32},
                                           ModeCase{SurfaceMode::kRgb565, QImage::Format_RGB16},
                                           ModeCase{SurfaceMode::kI420, QImage::Format_RGB32}));

TEST_F(PresentTest, WheelZoomShowsThePictureAgain) {
    FakeWindow window;
    CDDrawRenderTarget target(&window);
    target.SetWindowRect({0, 0, 640, 480});
    ASSERT_EQ(target.CreateDDrawRenderer(640, 480), kDrawOk);
    Picture picture(640, 480);
    ASSERT_EQ(picture.DrawInto(target), kDrawOk);
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 1; }));
    EXPECT_FALSE(target.WheelZoom(-120));  // whole picture: nothing
    ASSERT_TRUE(target.WheelZoom(120));
    EXPECT_EQ(target.ZoomRect(), QRect(40, 30, 560, 420));
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 2; }));
    EXPECT_TRUE(target.Front().show_overview);
    // Dragging inside the overview box centres the zoom on the point.
    const QRect box = target.OverviewBox();
    EXPECT_FALSE(target.OverviewMove(box.center()));  // not dragging yet
    ASSERT_TRUE(target.OverviewPress(box.topLeft()));
    EXPECT_EQ(target.ZoomRect().topLeft(), QPoint(0, 0));
    ASSERT_TRUE(target.OverviewMove(box.bottomRight()));
    EXPECT_EQ(target.ZoomRect().bottomRight(), QPoint(639, 479));
    target.OverviewRelease();
    EXPECT_FALSE(target.OverviewMove(box.center()));
}

}  // namespace
}  // namespace platform::render

namespace platform::render {
namespace {

TEST_F(PresentTest, ClearForgetsThePicturesAndAsksForARepaint) {
    FakeWindow window;
    CDDrawRenderTarget target(&window);
    target.SetWindowRect({0, 0, 64, 48});
    ASSERT_EQ(target.CreateDDrawRenderer(64, 48), kDrawOk);
    Picture picture(64, 48);
    ASSERT_EQ(picture.DrawInto(target, 0), kDrawOk);
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 1; }));
    ASSERT_FALSE(target.Front().picture.Empty());
    target.Clear();
    EXPECT_TRUE(target.Front().picture.Empty());
    EXPECT_FALSE(target.PresentPending());
    ASSERT_TRUE(pump_until([&] { return window.invalidated >= 1; }));
}

// Drawn with a keep at its own size, a picture is the caller's planes,
// referenced, not copied; the target lets go of it when a later picture
// replaces it, and a view the window took keeps it readable after the
// target is gone. Shown smaller, it is scaled into the target's own planes
// and the caller's are let go at once.
TEST_F(PresentTest, KeptPictureIsReferencedAndOutlivesItsTarget) {
    FakeWindow window;
    auto target = std::make_unique<CDDrawRenderTarget>(&window);
    target->SetWindowRect({0, 0, 64, 48});
    ASSERT_EQ(target->CreateDDrawRenderer(64, 48), kDrawOk);
    auto first = std::make_shared<Picture>(64, 48, 81);
    const std::weak_ptr<Picture> first_gone = first;
    ASSERT_EQ(first->DrawInto(*target, 0, 1, first), kDrawOk);
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 1; }));
    FrontView view = target->Front();
    EXPECT_EQ(view.picture.Planes().y, first->y.data());
    EXPECT_TRUE(view.picture.planes.isEmpty()) << "no copy of its own";

    auto second = std::make_shared<Picture>(64, 48, 90);
    const std::weak_ptr<Picture> second_gone = second;
    ASSERT_EQ(second->DrawInto(*target, 0, 2, second), kDrawOk);
    Tick();
    ASSERT_TRUE(pump_until([&] { return window.rects.size() == 2; }));
    first.reset();
    second.reset();
    EXPECT_FALSE(first_gone.expired()) << "the window's view still paints it";
    EXPECT_FALSE(second_gone.expired()) << "the front picture";

    target.reset();  // closed while the window still holds its view
    EXPECT_TRUE(second_gone.expired());
    QImage shown(64, 48, QImage::Format_RGB32);
    FramePainter painter;
    {
        QPainter p(&shown);
        ASSERT_TRUE(painter.Paint(p, view));
    }
    EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFF, 0x515151u);
    view = FrontView{};
    EXPECT_TRUE(first_gone.expired());

    FakeWindow small_window;
    CDDrawRenderTarget small(&small_window);
    small.SetWindowRect({0, 0, 32, 24});
    ASSERT_EQ(small.CreateDDrawRenderer(64, 48), kDrawOk);
    auto scaled = std::make_shared<Picture>(64, 48, 81);
    ASSERT_EQ(scaled->DrawInto(small, 0, 3, scaled), kDrawOk);
    EXPECT_EQ(scaled.use_count(), 1) << "scaled into the target's own planes";
}

}  // namespace
}  // namespace platform::render
