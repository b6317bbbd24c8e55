// The video wall benchmark: N streams (1, 4, 9, 16, 36) of libx264 clips at
// D1, 720p and 1080p, 25 fps, paced in real time into frame rings, each
// through its decode thread into a pane widget of the wall's split (offscreen
// platform), the present thread on the client's own 60 Hz vertical-blank
// clock. Per N and size: presented fps per stream, drops (committed frames
// never presented), commit-to-present latency p50/p99, processor time per
// stream and where it goes (GUI, decode and present threads, the bench's own
// feeder), RSS per stream with the window's backing store apart; and, in the
// same run, two references on ffmpeg's single thread: the bare decode of the
// same clip, and the decode plus one conversion to the pane's size and
// format, as ratios of processor time per decoded frame. The second is the
// one that counts: a processor-drawn wall must convert each picture once.
// Each reference is the faster of two runs: on a loaded machine the ratio
// may err against us, never for us. The feeder stands for the network thread
// that fills a live ring and stays in ours (ffmpeg's reference reads its
// file too); it is shown apart.
//
// Usage: wall_bench [--seconds S] [--counts 1,4,9] [--sizes d1,720p,1080p]
// Build without sanitizers for meaningful figures.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QBackingStore>
#include <QEventLoop>
#include <QGridLayout>
#include <QImage>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/render/present_thread.h"
#include "platform/media/render/yuv_convert.h"
#include "tests/support/h264_clips.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kFrameIntervalMs = 40;  // 25 fps
constexpr double kRefreshHz = 60.0;
constexpr uint32_t kClipFrames = 250;
constexpr uint32_t kKeyInterval = 50;
constexpr size_t kCommitSlots = 4096;  // commit times remembered per stream
constexpr int kWallWidth = 1920;
constexpr int kWallHeight = 1080;
constexpr double kWarmupSeconds = 2.0;

struct Size {
    const char* name;
    uint32_t width;
    uint32_t height;
};
constexpr Size kSizes[] = {{"d1", 704, 576}, {"720p", 1280, 720}, {"1080p", 1920, 1080}};

double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Processor time of each thread of the process, by thread id (schedstat:
// nanoseconds on a processor).
std::map<long, double> thread_seconds() {
    std::map<long, double> times;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(entry.path() / "schedstat");
        double ns = 0;
        if (in >> ns) times[std::atol(entry.path().filename().c_str())] = ns * 1e-9;
    }
    return times;
}

long this_thread_id() {
    return static_cast<long>(gettid());
}

long rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The clip fed to ffmpeg `kReferenceLoops` times in one file: the raw H.264
// demuxer cannot seek back, so -stream_loop would decode it once only.
constexpr int kReferenceLoops = 4;

std::string looped_clip(const std::string& clip) {
    const std::string looped = clip + ".x" + std::to_string(kReferenceLoops) + ".264";
    std::ifstream in(clip, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read the clip %s\n", clip.c_str());
        std::exit(1);
    }
    std::ofstream out(looped, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < kReferenceLoops; ++i)
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", looped.c_str());
        std::exit(1);
    }
    return looped;
}

// The last "frame=" ffmpeg's -progress wrote, or -1.
long progress_frames(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    long frames = -1;
    while (std::getline(in, line)) {
        if (line.rfind("frame=", 0) == 0) frames = std::atol(line.c_str() + 6);
    }
    return frames;
}

// ffmpeg's processor time per frame decoding `looped` on one thread, with
// `filter` (a -vf chain) when not empty. Exits when ffmpeg fails or decodes
// fewer frames than `frames`: a reference that did not do its work would
// flatter every ratio.
double ffmpeg_run_seconds_per_frame(const std::string& looped, uint32_t frames,
                                    const std::string& filter) {
    const std::string progress = looped + ".progress";
    std::filesystem::remove(progress);
    const double before = cpu_seconds(RUSAGE_CHILDREN);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<const char*> args = {"ffmpeg",    "-nostdin",    "-hide_banner", "-nostats",
                                         "-loglevel", "error",       "-threads",     "1",
                                         "-i",        looped.c_str()};
        if (!filter.empty()) {
            args.push_back("-vf");
            args.push_back(filter.c_str());
        }
        for (const char* a : {"-progress", progress.c_str(), "-f", "null", "-"})
            args.push_back(a);
        args.push_back(nullptr);
        execvp("ffmpeg", const_cast<char* const*>(args.data()));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double cpu = cpu_seconds(RUSAGE_CHILDREN) - before;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ffmpeg failed on %s\n", looped.c_str());
        std::exit(1);
    }
    const long decoded = progress_frames(progress);
    if (decoded < static_cast<long>(frames)) {
        std::fprintf(stderr, "ffmpeg decoded %ld frames of %s, expected %u: no reference\n",
                     decoded, looped.c_str(), frames);
        std::exit(1);
    }
    return cpu / static_cast<double>(decoded);
}

constexpr int kReferenceRuns = 2;

// The fastest of kReferenceRuns: load on a shared machine only slows a run.
double ffmpeg_seconds_per_frame(const std::string& looped, uint32_t frames,
                                const std::string& filter) {
    double best = ffmpeg_run_seconds_per_frame(looped, frames, filter);
    for (int run = 1; run < kReferenceRuns; ++run)
        best = std::min(best, ffmpeg_run_seconds_per_frame(looped, frames, filter));
    return best;
}

// Megapixels a second of the picture-size conversion at 1080p, for a
// full-range and a limited-range picture: the vectorised path against the
// table lookups it must equal.
void print_conversion_speed(platform::render::YuvRange range) {
    constexpr uint32_t kW = 1920;
    constexpr uint32_t kH = 1080;
    std::vector<uint8_t> y(size_t{kW} * kH);
    std::vector<uint8_t> u(size_t{kW / 2} * (kH / 2));
    std::vector<uint8_t> v(u.size());
    uint32_t seed = 1;
    for (auto* plane : {&y, &u, &v})
        for (uint8_t& b : *plane)
            b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    std::vector<uint8_t> fast(size_t{kW} * kH * 4);
    std::vector<uint8_t> lookup(fast.size());
    const platform::render::YuvPlanes in{y.data(), u.data(), v.data(), kW, kW / 2, kW, kH};
    const auto rate = [&](auto convert, std::vector<uint8_t>& out) {
        convert(in, out.data(), kW * 4);
        // At least a quarter second of processor time: the thread's clock
        // moves in steps of milliseconds.
        const double start = cpu_seconds(RUSAGE_THREAD);
        int runs = 0;
        double spent = 0;
        for (; runs < 20 || spent < 0.25; ++runs) {
            convert(in, out.data(), kW * 4);
            spent = cpu_seconds(RUSAGE_THREAD) - start;
        }
        return runs * double{kW} * kH / spent / 1e6;
    };
    const auto in_range = [range](auto convert) {
        return [convert, range](const platform::render::YuvPlanes& planes, uint8_t* out,
                                uint32_t stride) { convert(planes, out, stride, range); };
    };
    const double fast_rate = rate(in_range(platform::render::convert_i420_to_rgb32), fast);
    const double lookup_rate =
        rate(in_range(platform::render::convert_i420_to_rgb32_by_lookup), lookup);
    if (fast != lookup) {
        std::fprintf(stderr, "the vectorised conversion differs from the tables\n");
        std::exit(1);
    }
    std::printf("1080p to RGB 32 at own size, %s range: %.0f Mpixel/s vectorised, %.0f by lookup\n",
                range == platform::render::YuvRange::kFull ? "full" : "limited", fast_rate,
                lookup_rate);
}

// The pane of N panes in the wall's grid (the same split run_wall makes).
QSize pane_size(uint32_t count) {
    const int columns =
        std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(count)))));
    const int rows = (static_cast<int>(count) + columns - 1) / columns;
    return {kWallWidth / columns, kWallHeight / rows};
}

struct Stream {
    std::unique_ptr<runtime::CFrameRing> ring;
    std::unique_ptr<veltro::CVideoDecDDrawThread> thread;
    std::array<std::atomic<int64_t>, kCommitSlots> commit_ns{};
    std::atomic<uint64_t> committed{0};
    std::atomic<uint64_t> dropped_in_ring{0};
    std::atomic<uint64_t> presented{0};
};

struct Result {
    double fps_per_stream = 0;
    double drop_percent = 0;
    double p50_ms = 0;
    double p99_ms = 0;
    double present_p99_ms = 0;  // draw to present: what the present path adds
    double cpu_per_stream = 0;  // cores
    double ms_per_frame = 0;    // ours: processor time per decoded frame
    double ratio_decode = 0;    // against ffmpeg's bare decode
    double ratio = 0;           // against ffmpeg's decode + one conversion to the pane
    double rss_mib = 0;
    double rss_per_stream_mib = 0;
    double window_mib = 0;  // the wall window with its backing store
    // Where the drops happen, in frames per stream per second: dropped by
    // the full ring, decoded but not drawn (a batch of frames at once shows
    // its last), drawn but replaced before a blank.
    double ring_drops = 0;
    double batch_skips = 0;
    double replaced = 0;
    // Where "ours" goes, in ms a decoded frame: the GUI thread (paint and
    // the conversion it makes), the decode threads (decode, and the scale
    // of a picture shown smaller), the present thread (with its blank
    // clock), and the bench's own feeder.
    double gui_ms = 0;
    double decode_ms = 0;
    double present_ms = 0;
    double harness_ms = 0;
};

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Commits one unit, releasing the oldest unread frame when the ring is full
// (as a live session does); returns the number of frames dropped.
uint32_t commit(runtime::CFrameRing& ring, const std::vector<uint8_t>& unit, uint32_t timestamp,
                uint8_t first_type) {
    uint32_t dropped = 0;
    runtime::FrameDesc* slot = ring.GetWriteSlot();
    while (!slot) {
        runtime::FrameDesc* oldest = ring.Front();
        if (!oldest) return dropped;
        ring.Release(oldest);
        ++dropped;
        slot = ring.GetWriteSlot();
    }
    while (!ring.Reserve(static_cast<uint32_t>(unit.size()))) {
        runtime::FrameDesc* oldest = ring.Front();
        if (!oldest || oldest == slot) return dropped;
        ring.Release(oldest);
        ++dropped;
    }
    std::memcpy(slot->data, unit.data(), unit.size());
    slot->length = static_cast<uint32_t>(unit.size());
    slot->timestamp = timestamp;
    slot->kind = 1;
    slot->first_unit_type = first_type;
    slot->key = first_type == 7 ? 1 : 0;
    slot->done = 1;
    ring.Commit(slot);
    return dropped;
}

Result run_wall(QApplication& app, const std::vector<std::vector<uint8_t>>& units, uint32_t count,
                double seconds, double decode_per_frame, double convert_per_frame) {
    std::vector<uint8_t> first_types;
    for (const auto& unit : units) {
        // The first NAL unit's type (3- or 4-byte start code).
        size_t i = unit.size() > 3 && unit[2] == 1 ? 3 : 4;
        first_types.push_back(i < unit.size() ? unit[i] & 0x1F : 0);
    }

    const int columns =
        std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(count)))));
    const long rss_before_wall = rss_kib();
    QWidget wall;
    wall.resize(kWallWidth, kWallHeight);
    auto* grid = new QGridLayout(&wall);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    std::vector<QWidget*> panes;
    for (uint32_t i = 0; i < count; ++i) {
        auto* pane = new QWidget(&wall);
        // Opaque, as the split view's panes are: the picture covers them,
        // so the window's background is not painted under it first.
        pane->setAttribute(Qt::WA_OpaquePaintEvent);
        grid->addWidget(pane, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        panes.push_back(pane);
    }
    wall.show();
    app.processEvents();
    // The backing store's pages are the window's, not the streams': touch
    // them all now (the opaque panes leave them unpainted until the first
    // picture).
    if (QBackingStore* store = wall.backingStore();
        store && store->paintDevice() && store->paintDevice()->devType() == QInternal::Image) {
        static_cast<QImage*>(store->paintDevice())->fill(Qt::black);
    }

    // The window and its backing store (filled by the first paint): not
    // what a stream costs.
    const long rss_before = rss_kib();
    std::vector<std::unique_ptr<Stream>> streams;
    std::map<QObject*, Stream*> by_window;
    for (uint32_t i = 0; i < count; ++i) {
        auto s = std::make_unique<Stream>();
        s->ring = std::make_unique<runtime::CFrameRing>(runtime::kLiveVideoRing);
        s->thread = std::make_unique<veltro::CVideoDecDDrawThread>(
            s->ring.get(), panes[i], veltro::kLiveMaxWidth, veltro::kLiveMaxHeight);
        s->thread->SetDisplayMode(platform::render::kDisplayKeepAspect);
        by_window[panes[i]] = s.get();
        streams.push_back(std::move(s));
    }

    std::atomic<bool> measuring{false};
    std::atomic<long> present_tid{0};
    std::vector<double> latencies_ms;
    std::vector<double> present_ms;
    latencies_ms.reserve(static_cast<size_t>(seconds * 30 * count) + 16);
    present_ms.reserve(latencies_ms.capacity());
    platform::render::present_machinery().SetPresentObserver(
        [&](const platform::render::PresentRecord& record) {
            auto it = by_window.find(record.window);
            present_tid = this_thread_id();
            if (it == by_window.end() || !measuring.load()) return;
            Stream& s = *it->second;
            s.presented.fetch_add(1);
            const size_t slot = (record.picture_tag / kFrameIntervalMs) % kCommitSlots;
            latencies_ms.push_back(static_cast<double>(now_ns() - s.commit_ns[slot].load()) * 1e-6);
            present_ms.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - record.drawn_at).count());
        });

    for (auto& s : streams)
        s->thread->Start();

    std::atomic<bool> stop{false};
    std::atomic<long> feeder_tid{0};
    // The feeder: every 40 ms one frame per stream, at staggered offsets as
    // independent cameras would send them.
    std::thread feeder([&] {
        feeder_tid = this_thread_id();
        const auto start = Clock::now();
        for (uint64_t frame = 0; !stop.load(); ++frame) {
            for (uint32_t i = 0; i < count && !stop.load(); ++i) {
                const auto due = start + std::chrono::milliseconds(frame * kFrameIntervalMs) +
                                 std::chrono::microseconds(i * kFrameIntervalMs * 1000 / count);
                std::this_thread::sleep_until(due);
                Stream& s = *streams[i];
                const size_t index = frame % units.size();
                const uint32_t timestamp = static_cast<uint32_t>(frame * kFrameIntervalMs);
                s.commit_ns[(timestamp / kFrameIntervalMs) % kCommitSlots].store(now_ns());
                const uint32_t dropped =
                    commit(*s.ring, units[index], timestamp, first_types[index]);
                if (measuring.load()) {
                    s.committed.fetch_add(1);
                    s.dropped_in_ring.fetch_add(dropped);
                }
            }
        }
    });

    // The GUI thread sleeps in its event loop between paints, as the
    // client's does.
    const auto pump_for = [&](double secs) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(secs * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    };
    pump_for(kWarmupSeconds);

    const auto totals = [&] {
        std::array<uint64_t, 3> t{};  // decoded, drawn pictures, replaced
        for (auto& s : streams) {
            const auto stats = s->thread->GetStats();
            t[0] += stats.decoded;
            t[1] += stats.pictures;
            for (const auto& target : s->thread->Targets())
                t[2] += target->GetCounters().replaced;
        }
        return t;
    };
    const std::array<uint64_t, 3> before = totals();
    const std::map<long, double> threads_before = thread_seconds();
    const double cpu_before = cpu_seconds(RUSAGE_SELF);
    const auto t0 = Clock::now();
    measuring = true;
    pump_for(seconds);
    measuring = false;
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpu_seconds(RUSAGE_SELF) - cpu_before;
    const std::map<long, double> threads_after = thread_seconds();
    const std::array<uint64_t, 3> after = totals();
    const uint64_t decoded = after[0] - before[0];
    const long rss_after = rss_kib();

    stop = true;
    feeder.join();
    platform::render::present_machinery().SetPresentObserver(nullptr);
    for (auto& s : streams) {
        uint32_t code = 0;
        s->thread->Stop(&code, 50);
    }

    Result r;
    uint64_t committed = 0;
    uint64_t presented = 0;
    for (auto& s : streams) {
        committed += s->committed.load();
        presented += s->presented.load();
    }
    r.fps_per_stream = static_cast<double>(presented) / elapsed / count;
    r.drop_percent = committed == 0
                         ? 0
                         : 100.0 * (1.0 - std::min(1.0, static_cast<double>(presented) /
                                                            static_cast<double>(committed)));
    std::sort(latencies_ms.begin(), latencies_ms.end());
    std::sort(present_ms.begin(), present_ms.end());
    if (!present_ms.empty())
        r.present_p99_ms =
            present_ms[std::min(present_ms.size() - 1, present_ms.size() * 99 / 100)];
    if (!latencies_ms.empty()) {
        r.p50_ms = latencies_ms[latencies_ms.size() / 2];
        r.p99_ms = latencies_ms[std::min(latencies_ms.size() - 1, latencies_ms.size() * 99 / 100)];
    }
    r.cpu_per_stream = cpu / elapsed / count;
    const double per_frame = decoded == 0 ? 0 : cpu / static_cast<double>(decoded);
    r.ms_per_frame = per_frame * 1e3;
    r.ratio_decode = per_frame / decode_per_frame;
    r.ratio = per_frame / convert_per_frame;
    if (decoded > 0) {
        const double to_ms = 1e3 / static_cast<double>(decoded);
        for (const auto& [tid, seconds_after] : threads_after) {
            const auto was = threads_before.find(tid);
            const double spent =
                (seconds_after - (was == threads_before.end() ? 0.0 : was->second)) * to_ms;
            if (tid == static_cast<long>(getpid())) {
                r.gui_ms += spent;
            } else if (tid == present_tid.load()) {
                r.present_ms += spent;
            } else if (tid == feeder_tid.load()) {
                r.harness_ms += spent;
            } else {
                r.decode_ms += spent;
            }
        }
    }
    r.rss_mib = static_cast<double>(rss_after) / 1024.0;
    r.rss_per_stream_mib = static_cast<double>(rss_after - rss_before) / 1024.0 / count;
    r.window_mib = static_cast<double>(rss_before - rss_before_wall) / 1024.0;
    uint64_t ring_drops = 0;
    for (auto& s : streams)
        ring_drops += s->dropped_in_ring.load();
    const double per = elapsed * count;
    r.ring_drops = static_cast<double>(ring_drops) / per;
    // Counters read at slightly different moments: a picture drawn from a
    // frame decoded before the window opened must not wrap the difference.
    const auto delta = [](uint64_t a, uint64_t b) {
        return a > b ? static_cast<double>(a - b) : 0.0;
    };
    r.batch_skips = std::max(0.0, delta(after[0], before[0]) - delta(after[1], before[1])) / per;
    r.replaced = static_cast<double>(after[2] - before[2]) / per;
    return r;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        parts.push_back(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 8;
    std::vector<uint32_t> counts = {1, 4, 9, 16, 36};
    std::vector<std::string> sizes = {"d1", "720p", "1080p"};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--counts")) {
            counts.clear();
            for (const std::string& c : split(argv[i + 1]))
                counts.push_back(static_cast<uint32_t>(std::atoi(c.c_str())));
        }
        if (!std::strcmp(argv[i], "--sizes")) sizes = split(argv[i + 1]);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The clips are kept in the build's test data, beside the tests' own.
    if (!std::getenv("CORVANE_BIN_DIR")) {
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
        setenv("CORVANE_BIN_DIR", exe.parent_path().c_str(), 0);
    }
    int qt_argc = 1;
    QApplication app(qt_argc, argv);

    // The client's own blank clock: the present thread sleeps until the
    // next blank only when it has a picture to present.
    platform::render::present_machinery().Start(
        std::make_shared<platform::render::ClockVerticalBlank>(kRefreshHz));

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "%u cores online, load average %.2f %.2f %.2f; %.0f s per row after %.0f s warm-up; "
        "pane = wall %dx%d split\n"
        "ms = processor time per frame: ours (decode + draw + present + paint), ffmpeg -threads 1 "
        "bare decode (dec), and decode + one fast_bilinear conversion to the pane's size in BGRA "
        "(conv), each reference the faster of %d runs; /conv is the ratio that counts; gui, "
        "decthr, pres, bench = where ours goes (ms a frame on the GUI thread, decode threads, "
        "present thread, and the bench's own feeder, which stands for the network thread)\n",
        static_cast<unsigned>(std::thread::hardware_concurrency()), load[0], load[1], load[2],
        seconds, kWarmupSeconds, kWallWidth, kWallHeight, kReferenceRuns);
    print_conversion_speed(platform::render::YuvRange::kFull);
    print_conversion_speed(platform::render::YuvRange::kLimited);
    std::printf(
        "%-6s %3s %9s %8s %7s %8s %8s %7s %8s %8s %8s %8s %7s %7s %8s %8s %7s %6s %7s %6s %6s %6s "
        "%6s "
        "%6s\n",
        "size", "N", "pane", "fps/str", "drops%", "p50 ms", "p99 ms", "pres99", "cpu/str",
        "ours ms", "dec ms", "conv ms", "/dec", "/conv", "RSS MiB", "MiB/str", "win MiB", "ring/s",
        "batch/s", "repl/s", "gui", "decthr", "pres", "bench");
    for (const std::string& name : sizes) {
        const Size* size = nullptr;
        for (const Size& s : kSizes)
            if (name == s.name) size = &s;
        if (!size) continue;
        test_support::ClipOptions options;
        options.width = size->width;
        options.height = size->height;
        options.frames = kClipFrames;
        options.key_interval = kKeyInterval;
        options.x264_params = "repeat-headers=1";
        const std::string clip = test_support::h264_clip(options);
        const auto units = test_support::access_units(clip);
        const std::string looped = looped_clip(clip);
        const uint32_t reference_frames = kReferenceLoops * kClipFrames;
        const double decode_per_frame = ffmpeg_seconds_per_frame(looped, reference_frames, "");
        for (uint32_t n : counts) {
            const QSize pane = pane_size(n);
            const std::string filter = "scale=" + std::to_string(pane.width()) + ":" +
                                       std::to_string(pane.height()) +
                                       ":flags=fast_bilinear,format=bgra";
            const double convert_per_frame =
                ffmpeg_seconds_per_frame(looped, reference_frames, filter);
            const Result r = run_wall(app, units, n, seconds, decode_per_frame, convert_per_frame);
            const std::string pane_text =
                std::to_string(pane.width()) + "x" + std::to_string(pane.height());
            std::printf(
                "%-6s %3u %9s %8.2f %7.2f %8.1f %8.1f %7.1f %8.3f %8.2f %8.2f %8.2f %7.2f %7.2f "
                "%8.0f %8.1f %7.1f %6.2f %7.2f %6.2f %6.2f %6.2f %6.2f %6.2f\n",
                size->name, n, pane_text.c_str(), r.fps_per_stream, r.drop_percent, r.p50_ms,
                r.p99_ms, r.present_p99_ms, r.cpu_per_stream, r.ms_per_frame,
                decode_per_frame * 1e3, convert_per_frame * 1e3, r.ratio_decode, r.ratio, r.rss_mib,
                r.rss_per_stream_mib, r.window_mib, r.ring_drops, r.batch_skips, r.replaced,
                r.gui_ms, r.decode_ms, r.present_ms, r.harness_ms);
            std::fflush(stdout);
        }
    }
    platform::render::present_machinery().Stop();
    return 0;
}
