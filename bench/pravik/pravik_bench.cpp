// Figures of the display and sound library, each beside a reference
// measured in the same run:
//   convert   YUV 4:2:0 to RGB through the renderer's tables, in megapixels
//             per second, against libswscale's same-size conversion;
//   latency   ZKD_DrawYUV to the widget's paint, on the offscreen platform;
//   load      processor time of 16 targets drawn at 25 pictures a second
//             (704 x 576 pictures in 320 x 240 panes, one drawing thread per
//             target), against the bare scaled conversion of those pictures;
//   capture   the capturer's callback cadence and jitter over 10 s on a
//             PulseAudio null sink's monitor, against the block period.
// Usage: pravik_bench [convert|latency|load|capture]... (all by default).
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "platform/media/render/render_events.h"
#include "platform/media/render/yuv_convert.h"
#include "pravik/pravik.h"
#include "tests/platform_media/pulse_daemon.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts the processor time of all threads in the process, so with several drawing threads it can
// grow faster than wall time.
double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A synthetic picture with one chroma sample for each 2 by 2 block of luma: 704 x 576 has 405504
// luma bytes and 101376 in each chroma plane. Width and height must be even for the planes to fit
// the w / 2 strides used with them.
struct Yuv {
    Yuv(uint32_t width, uint32_t height)
        : w(width), h(height), y(size_t{w} * h), u(w * h / 4), v(w * h / 4) {
        // The casts wrap at 256, so the planes hold changing values and not one flat colour. The i
        // / w term shifts the pattern by one on each row.
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = static_cast<uint8_t>(i * 7 + i / w);
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = static_cast<uint8_t>(i * 3);
            v[i] = static_cast<uint8_t>(255 - i * 5);
        }
    }
    // Declared before the planes because members are initialised in this order, and the size of y
    // is worked out from w and h.
    uint32_t w, h;
    std::vector<uint8_t> y, u, v;
};

// The caller frees the context with sws_freeContext.
SwsContext* full_range_context(uint32_t in_w, uint32_t in_h, uint32_t out_w, uint32_t out_h,
                               AVPixelFormat out_format, int flags) {
    SwsContext* context = sws_getContext(int(in_w), int(in_h), AV_PIX_FMT_YUV420P, int(out_w),
                                         int(out_h), out_format, flags, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    // Uses the BT.601 coefficients, with the 1 after each table marking source and destination as
    // full range. Brightness 0 with contrast and saturation of 1 << 16, which is 1.0 in 16.16
    // fixed point, leaves the picture's levels alone.
    sws_setColorspaceDetails(context, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    return context;
}

// Megapixels per second of `convert` over at least `min_seconds`.
template <typename F>
double megapixels_per_second(uint64_t pixels, F convert, double min_seconds = 0.5) {
    convert();  // warm
    uint64_t runs = 0;
    const Clock::time_point start = Clock::now();
    // Runs are never cut short, so the loop can pass the minimum time. The clock is read again
    // below to count that too: 300 runs of 1280 x 720 in 0.5 seconds make about 553 megapixels per
    // second.
    while (seconds_since(start) < min_seconds) {
        convert();
        ++runs;
    }
    return double(pixels) * double(runs) / seconds_since(start) / 1e6;
}

void bench_convert() {
    std::printf("convert: YUV 4:2:0 to RGB at the picture's size, Mpixel/s (one thread)\n");
    std::printf("  %-10s %12s %12s %8s %12s %12s %8s\n", "size", "tables32", "swscale32", "ratio",
                "tables565", "swscale565", "ratio");
    for (auto [w, h] :
         {std::pair<uint32_t, uint32_t>{352, 288}, {704, 576}, {1280, 720}, {1920, 1080}}) {
        const Yuv in(w, h);
        const platform::render::YuvPlanes planes{
            in.y.data(), in.u.data(), in.v.data(), w, w / 2, w, h};
        // Sized for 4 bytes a pixel, so the 2-byte format fits as well and all four conversions
        // share it.
        std::vector<uint8_t> out(size_t{w} * h * 4);
        const uint64_t pixels = uint64_t{w} * h;
        const double tables32 = megapixels_per_second(
            pixels, [&] { platform::render::convert_i420_to_rgb32(planes, out.data(), w * 4); });
        const double tables565 = megapixels_per_second(
            pixels, [&] { platform::render::convert_i420_to_rgb565(planes, out.data(), w * 2); });
        double sws[2] = {};
        // The order matters: index 0 is the 32-bit format and index 1 the 16-bit one, both for the
        // destination stride below and for the columns printed.
        const AVPixelFormat formats[2] = {AV_PIX_FMT_BGR0, AV_PIX_FMT_RGB565LE};
        for (int f = 0; f < 2; ++f) {
            // Source and destination have the same size, and SWS_POINT keeps scaling filters out
            // of the reference.
            SwsContext* context = full_range_context(w, h, w, h, formats[f], SWS_POINT);
            const uint8_t* const src[3] = {in.y.data(), in.u.data(), in.v.data()};
            const int src_strides[3] = {int(w), int(w / 2), int(w / 2)};
            uint8_t* const dst[1] = {out.data()};
            const int dst_strides[1] = {int(w * (f == 0 ? 4 : 2))};
            sws[f] = megapixels_per_second(
                pixels, [&] { sws_scale(context, src, src_strides, 0, int(h), dst, dst_strides); });
            sws_freeContext(context);
        }
        // The ratios are tables over swscale, so above 1 the tables are faster.
        std::printf("  %4ux%-5u %12.1f %12.1f %8.2f %12.1f %12.1f %8.2f\n", w, h, tables32, sws[0],
                    tables32 / sws[0], tables565, sws[1], tables565 / sws[1]);
    }
}

// A widget that notes when it was painted and presented.
class TimedWindow final : public QWidget {
public:
    TimedWindow(int width, int height) {
        setFixedSize(width, height);
        show();
    }
    std::atomic<uint64_t> paints{0};
    std::atomic<uint64_t> presents{0};
    // Needs no atomic: paintEvent writes it and bench_latency reads it on the same GUI thread.
    Clock::time_point last_paint{};

protected:
    // The presented event is counted and ends here. The rest must go on to QWidget, which is what
    // calls paintEvent for a paint.
    bool event(QEvent* event) override {
        if (event->type() == platform::render::kPresentedEvent) {
            ++presents;
            return true;
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        last_paint = Clock::now();
        ++paints;
    }
};

// Needs at least one value, since it divides by the count and takes the last element. Of 140
// sorted values the median is index 70 and p95 index 133.
void print_distribution(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    std::printf("  %s over %zu: median %.2f ms, mean %.2f, p95 %.2f, max %.2f\n", what, ms.size(),
                ms[ms.size() / 2], mean, ms[ms.size() * 95 / 100], ms.back());
}

void bench_latency() {
    std::printf("latency: ZKD_DrawYUV to the widget's paint, 640x480 at 25 pictures/s\n");
    TimedWindow window(640, 480);
    CDDrawRenderTarget* target = ZKD_CreateDDrawObject(&window);
    ZKD_CheckForChange(target, 640, 480);
    const Yuv picture(640, 480);
    std::vector<double> latencies;
    const double frame_period_ms = 40.0;
    for (int i = 0; i < 150; ++i) {
        const Clock::time_point slot = Clock::now();
        // Read before the draw, so a paint that comes at any moment after this counts as the
        // answer to it.
        const uint64_t paints = window.paints.load();
        const Clock::time_point drawn = Clock::now();
        ZKD_DrawYUV(target, picture.y.data(), 640, picture.u.data(), picture.v.data(), 320, 0);
        // The paint happens on this thread, so the wait has to process events and cannot just
        // sleep. After one second it gives up, so a missed paint cannot hang the run.
        while (window.paints.load() == paints && seconds_since(drawn) < 1.0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // Leaves 140 of the 150 pictures.
        if (i >= 10) {  // past start-up
            latencies.push_back(
                std::chrono::duration<double, std::milli>(window.last_paint - drawn).count());
        }
        // Fills the rest of the 40 ms slot, counted from its start and not from the paint, to hold
        // 25 pictures a second. Late events are handled here and do not spill into the next
        // measurement.
        while (seconds_since(slot) * 1000.0 < frame_period_ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    print_distribution("draw to paint", latencies);
    std::printf("  reference: one refresh period of the 60 Hz blank clock = %.2f ms\n",
                1000.0 / 60.0);
    // The target was made on the window, so it goes while the window still exists.
    ZKD_DestroyDDrawObject(target);
}

void bench_load() {
    constexpr int kTargets = 16;
    constexpr uint32_t kW = 704, kH = 576;
    constexpr double kSeconds = 5.0;
    std::printf("load: %d targets, %ux%u pictures at 25/s in 320x240 panes, %.0f s\n", kTargets, kW,
                kH, kSeconds);
    std::vector<std::unique_ptr<TimedWindow>> windows;
    std::vector<CDDrawRenderTarget*> targets;
    for (int i = 0; i < kTargets; ++i) {
        windows.push_back(std::make_unique<TimedWindow>(320, 240));
        // Lays the panes out in a 4 by 4 grid without overlap: pane 5 goes to (320, 240).
        windows.back()->move((i % 4) * 320, (i / 4) * 240);
        targets.push_back(ZKD_CreateDDrawObject(windows.back().get()));
    }
    // Handles the events from showing the windows before the clocks start.
    QCoreApplication::processEvents();
    const Yuv picture(kW, kH);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> drawn{0};
    const double cpu_start = process_cpu_seconds();
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> drawers;
    for (int i = 0; i < kTargets; ++i) {
        // The target is copied into each thread, since i changes as the loop goes on. The picture
        // is shared by reference and only read.
        drawers.emplace_back([&, target = targets[i]] {
            ZKD_CheckForChange(target, kW, kH);
            Clock::time_point next = Clock::now();
            while (!stop.load()) {
                if (ZKD_DrawYUV(target, picture.y.data(), kW, picture.u.data(), picture.v.data(),
                                kW / 2, ZKD_DISPLAY_KEEP_ASPECT) == ZKD_DRAW_OK) {
                    ++drawn;
                }
                // The next time is counted from the schedule and not from now, so delays do not
                // add up: a draw that overruns its slot is followed at once by the next. On
                // schedule, 16 targets make about 2000 pictures in 5 seconds.
                next += std::chrono::milliseconds(40);
                std::this_thread::sleep_until(next);
            }
        });
    }
    // Paint and presented events are delivered on this thread, so it has to keep processing them
    // while the drawers run.
    while (seconds_since(start) < kSeconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    // The drawers use the targets, so they must have ended before the targets are destroyed. It
    // also settles the drawn count that the reference loop relies on.
    for (std::thread& t : drawers)
        t.join();
    const double wall = seconds_since(start);
    const double cpu = process_cpu_seconds() - cpu_start;
    uint64_t paints = 0, presents = 0;
    for (auto& w : windows) {
        paints += w->paints.load();
        presents += w->presents.load();
    }
    for (CDDrawRenderTarget* t : targets)
        ZKD_DestroyDDrawObject(t);

    // Reference: the same pictures scaled by libswscale alone, one thread.
    SwsContext* context = full_range_context(kW, kH, 320, 262, AV_PIX_FMT_BGR0, SWS_BILINEAR);
    std::vector<uint8_t> out(320 * 262 * 4);
    const uint8_t* const src[3] = {picture.y.data(), picture.u.data(), picture.v.data()};
    const int src_strides[3] = {int(kW), int(kW / 2), int(kW / 2)};
    uint8_t* const dst[1] = {out.data()};
    const int dst_strides[1] = {320 * 4};
    const double bare_cpu_start = process_cpu_seconds();
    // Repeats the conversion once for each picture drawn, so both costs are divided by the same
    // count.
    for (uint64_t i = 0; i < drawn.load(); ++i)
        sws_scale(context, src, src_strides, 0, int(kH), dst, dst_strides);
    const double bare_cpu = process_cpu_seconds() - bare_cpu_start;
    sws_freeContext(context);

    std::printf("  drawn %lu (%.1f/s), presented %lu, painted %lu\n",
                static_cast<unsigned long>(drawn.load()), double(drawn.load()) / wall,
                static_cast<unsigned long>(presents), static_cast<unsigned long>(paints));
    // Processor time covers drawing, painting and event handling together: 1.2 seconds over 2000
    // pictures would be 600 us each.
    std::printf("  processor time %.2f s in %.2f s = %.1f%% of one core, %.0f us a picture\n", cpu,
                wall, 100.0 * cpu / wall, 1e6 * cpu / double(drawn.load()));
    std::printf("  reference: bare scaled conversion %.0f us a picture; whole path / bare = %.2f\n",
                1e6 * bare_cpu / double(drawn.load()), cpu / bare_cpu);
}

struct CaptureTimes {
    // Guards the list, which the capture callback appends to while bench_capture looks at it.
    std::mutex mutex;
    std::vector<Clock::time_point> at;
};

// Notes only the arrival time and ignores the samples, to add as little as it can to the cadence
// it measures. The user pointer must stay valid until the capturer is destroyed.
void on_capture(const uint8_t*, uint32_t, void* user) {
    auto* times = static_cast<CaptureTimes*>(user);
    std::lock_guard lock(times->mutex);
    times->at.push_back(Clock::now());
}

void bench_capture() {
    constexpr double kSeconds = 10.0;
    std::printf("capture: 8000 Hz 16-bit mono from a null sink's monitor, %.0f s\n", kSeconds);
    mediatest::PulseDaemon daemon;
    if (!daemon.ok()) {
        std::printf("  skipped: %s\n", daemon.error().c_str());
        return;
    }
    // The PulseAudio client library takes its server and source from the environment, so both are
    // set before the capturer is created. They are unset after the run, so that later work does
    // not look for this daemon.
    setenv("PULSE_SERVER", daemon.server().c_str(), 1);
    setenv("PULSE_SOURCE", mediatest::PulseDaemon::kSinkMonitor, 1);
    CaptureTimes times;
    CAudioCapturer* capturer = ZKDS_AudioCapturerCreate(8000, 16, 1, on_capture, &times);
    if (capturer == nullptr) {
        std::printf("  skipped: no capturer\n");
        return;
    }
    ZKDS_AudioCapturerStart(capturer);
    // The figures start with the first block, past the stream's set-up.
    const Clock::time_point started = Clock::now();
    for (;;) {
        {
            // The lock is held for the check alone. Held through the sleep below, it would block
            // the callback this loop is waiting for.
            std::lock_guard lock(times.mutex);
            if (!times.at.empty() || seconds_since(started) > 10.0) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    // Destroyed while the mutex is free, so a callback still under way can take it and finish.
    ZKDS_AudioCapturerDestroy(capturer);
    unsetenv("PULSE_SOURCE");
    unsetenv("PULSE_SERVER");

    std::lock_guard lock(times.mutex);
    // Three callbacks make two gaps, the fewest that can show any spread.
    if (times.at.size() < 3) {
        std::printf("  only %zu callbacks\n", times.at.size());
        return;
    }
    std::vector<double> gaps;
    for (size_t i = 1; i < times.at.size(); ++i)
        gaps.push_back(
            std::chrono::duration<double, std::milli>(times.at[i] - times.at[i - 1]).count());
    const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / double(gaps.size());
    double variance = 0;
    for (double g : gaps)
        variance += (g - mean) * (g - mean);
    // From first to last callback there is one gap fewer than callbacks, hence the size minus 1
    // below: 168 callbacks 60 ms apart span 10.02 seconds, or 16.67 a second. At 8000 samples of 2
    // bytes, 960 bytes are those 60 ms.
    const double span = std::chrono::duration<double>(times.at.back() - times.at.front()).count();
    std::printf("  %zu callbacks, %.2f a second (bytes per second / 960 = %.2f)\n", times.at.size(),
                double(times.at.size() - 1) / span, 16000.0 / 960.0);
    std::printf(
        "  interval mean %.2f ms (block period %.2f), jitter (std dev) %.2f ms, min %.2f, "
        "max %.2f\n",
        mean, 960.0 / 16.0, std::sqrt(variance / double(gaps.size())),
        *std::min_element(gaps.begin(), gaps.end()), *std::max_element(gaps.begin(), gaps.end()));
}

}  // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a platform already set in the environment. It must come before the
    // application object, which reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<std::string> wanted(argv + 1, argv + argc);
    if (wanted.empty()) wanted = {"convert", "latency", "load", "capture"};
    // Qt is shown the program name only, so it does not take the benchmark names for options.
    // QApplication keeps a reference to this count, so it has to be a variable that outlives the
    // application.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    for (const std::string& what : wanted) {
        if (what == "convert")
            bench_convert();
        else if (what == "latency")
            bench_latency();
        else if (what == "load")
            bench_load();
        else if (what == "capture")
            bench_capture();
        else
            std::fprintf(stderr, "unknown: %s\n", what.c_str());
    }
    // Comes after the last benchmark, when each has destroyed its own targets, and while the
    // application object still exists.
    ZKD_UninitBlter();
    return 0;
}
