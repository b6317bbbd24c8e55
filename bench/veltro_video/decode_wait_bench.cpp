// What the decode thread costs around its frames: one live stream of a small
// libx264 clip, paced at 25 fps into a frame ring, through the decode thread
// with no window, first without the jitter buffer (the reference), then with
// it. Per mode: the thread's processor time per second of stream and its
// wake-ups (context switches) per second, and the jitter mode's ratios
// against the reference measured in the same run. The clip is small, so
// decoding is a small part and the waiting shows.
//
// Usage: veltro_decode_wait_bench [--seconds S] [--depth N]
// Build without sanitizers for meaningful processor times.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/runtime/frame_ring.h"
#include "tests/support/h264_clips.h"
#include "tools/media/annexb/annexb.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kFrameIntervalMs = 40;  // 25 fps
constexpr double kWarmupSeconds = 1.0;
// The reference must decode nearly every frame it was fed.
constexpr double kReferenceDecodedShare = 0.9;

struct TaskTimes {
    double cpu_seconds = 0;
    uint64_t switches = 0;
};

std::set<long> task_ids() {
    std::set<long> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::atol(entry.path().filename().c_str()));
    return ids;
}

// Processor time (schedstat, nanoseconds on a processor) and context
// switches, voluntary or not, of one thread of this process.
TaskTimes task_times(long id) {
    TaskTimes times;
    const std::filesystem::path dir = "/proc/self/task/" + std::to_string(id);
    std::ifstream schedstat(dir / "schedstat");
    double ns = 0;
    if (schedstat >> ns) times.cpu_seconds = ns * 1e-9;
    std::ifstream status(dir / "status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            times.switches += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    return times;
}

TaskTimes sum_times(const std::set<long>& ids) {
    TaskTimes sum;
    for (long id : ids) {
        const TaskTimes t = task_times(id);
        sum.cpu_seconds += t.cpu_seconds;
        sum.switches += t.switches;
    }
    return sum;
}

bool push_unit(runtime::CFrameRing& ring, const std::vector<uint8_t>& unit, uint32_t ts) {
    runtime::FrameDesc* slot = ring.GetWriteSlot();
    if (!slot) return false;
    const auto length = static_cast<uint32_t>(unit.size());
    if (!ring.Reserve(length)) {
        ring.Commit(slot);
        return false;
    }
    std::memcpy(slot->data, unit.data(), length);
    const std::vector<uint8_t> types = annexb::nal_types(unit);
    slot->length = length;
    slot->timestamp = ts;
    slot->kind = 1;
    slot->first_unit_type = types.empty() ? 0 : types.front();
    slot->key = slot->first_unit_type == 7 ? 1 : 0;
    slot->done = 1;
    return ring.Commit(slot);
}

struct Result {
    uint32_t fed = 0;
    uint64_t decoded = 0;
    double seconds = 0;
    TaskTimes spent;
};

// One paced stream through one decode thread; the thread's (and any thread
// it starts) processor time and switches after the warm-up.
Result run(const std::vector<std::vector<uint8_t>>& units, double seconds, uint32_t depth) {
    runtime::CFrameRing ring(runtime::kLiveVideoRing);
    veltro::CVideoDecDDrawThread thread(&ring, nullptr, veltro::kLiveMaxWidth,
                                        veltro::kLiveMaxHeight);
    thread.SetJitterDepth(depth);
    const std::set<long> before = task_ids();
    thread.Start();
    const auto start = Clock::now();
    const auto total = static_cast<uint32_t>((seconds + kWarmupSeconds) * 1000 / kFrameIntervalMs);
    const auto warm = static_cast<uint32_t>(kWarmupSeconds * 1000 / kFrameIntervalMs);
    Result result;
    std::set<long> ids;
    TaskTimes at_warm;
    Clock::time_point warm_time;
    for (uint32_t i = 0; i < total; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(i * kFrameIntervalMs));
        if (i == warm) {
            for (long id : task_ids())
                if (!before.count(id)) ids.insert(id);
            at_warm = sum_times(ids);
            warm_time = Clock::now();
        }
        if (push_unit(ring, units[i % units.size()], i * kFrameIntervalMs)) ++result.fed;
    }
    std::this_thread::sleep_until(start + std::chrono::milliseconds(total * kFrameIntervalMs));
    const TaskTimes end = sum_times(ids);
    result.seconds = std::chrono::duration<double>(Clock::now() - warm_time).count();
    result.spent.cpu_seconds = end.cpu_seconds - at_warm.cpu_seconds;
    result.spent.switches = end.switches - at_warm.switches;
    uint32_t code = 0;
    thread.Stop(&code, 50);
    result.decoded = thread.GetStats().decoded;
    return result;
}

void print(const char* mode, const Result& r) {
    std::printf("%-16s %6.1f s  fed %5u  decoded %5llu  cpu %7.2f ms/s  wake-ups %8.1f /s\n", mode,
                r.seconds, r.fed, static_cast<unsigned long long>(r.decoded),
                r.spent.cpu_seconds * 1000 / r.seconds,
                static_cast<double>(r.spent.switches) / r.seconds);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    uint32_t depth = 2;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--depth")) depth = static_cast<uint32_t>(std::atoi(argv[i + 1]));
    }
    if (seconds <= 0 || depth == 0) {
        std::fprintf(stderr, "usage: %s [--seconds S>0] [--depth N>0]\n", argv[0]);
        return 2;
    }
    test_support::ClipOptions options;
    options.width = 320;
    options.height = 240;
    options.frames = 250;
    options.key_interval = 50;
    options.x264_params = "repeat-headers=1";
    const std::vector<std::vector<uint8_t>> units =
        test_support::access_units(test_support::h264_clip(options));
    if (units.empty()) {
        std::fprintf(stderr, "no clip\n");
        return 1;
    }
    std::printf("one 25 fps stream of %ux%u, %.0f s a mode after %.0f s of warm-up\n",
                options.width, options.height, seconds, kWarmupSeconds);
    const Result plain = run(units, seconds, 0);
    print("plain", plain);
    const Result jitter = run(units, seconds, depth);
    char name[32];
    std::snprintf(name, sizeof name, "jitter depth %u", depth);
    print(name, jitter);
    if (plain.decoded < kReferenceDecodedShare * plain.fed || plain.spent.cpu_seconds <= 0) {
        std::fprintf(stderr, "the reference did not do its work (%llu of %u frames decoded)\n",
                     static_cast<unsigned long long>(plain.decoded), plain.fed);
        return 1;
    }
    const double plain_switches = std::max<double>(1.0, static_cast<double>(plain.spent.switches));
    std::printf(
        "jitter / plain: cpu %.2f, wake-ups %.2f\n",
        (jitter.spent.cpu_seconds / jitter.seconds) / (plain.spent.cpu_seconds / plain.seconds),
        (static_cast<double>(jitter.spent.switches) / jitter.seconds) /
            (plain_switches / plain.seconds));
    return 0;
}
