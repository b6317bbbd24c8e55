// Decode throughput on one core: ffmpeg's own decoder (`ffmpeg -threads 1
// -i clip -f null -`, timed by its own -benchmark_all account of the decode
// calls), our decoding library alone, and CH264Decoder on top of it, on the
// same clips in the same run. The whole process (ffmpeg included) is pinned
// to one CPU; times are processor times.
//
// Usage: h264_bench [--frames N] [--passes N] [--rounds N]
// Build without sanitizers for meaningful figures.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/media/h264dec/h264dec.h"
#include "tools/media/annexb/annexb.h"
#include "common/decoder/h264_decoder.h"
#include "zandor/common_names.h"

namespace {

namespace fs = std::filesystem;
using Unit = std::span<const uint8_t>;

struct Size {
    uint32_t width;
    uint32_t height;
};

// Processor time, not wall time: the figures stay comparable on a machine
// that other work shares.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Camera-like stream: no B-frames, a key picture every 50.
std::string make_clip(const fs::path& dir, Size size, int frames, int passes) {
    const std::string path =
        (dir / (std::to_string(size.width) + "x" + std::to_string(size.height) + ".264")).string();
    const std::string one_pass = path + ".part";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=" +
        std::to_string(size.width) + "x" + std::to_string(size.height) + ":rate=25 -frames:v " +
        std::to_string(frames) +
        " -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 0 -g 50 -b:v " +
        std::to_string(size.width * size.height / 200) + "k -f h264 '" + one_pass + "'";
    if (!run(command)) {
        std::fprintf(stderr, "cannot make %s\n", path.c_str());
        std::exit(1);
    }
    // The clip played `passes` times in one file: every copy starts with its
    // parameter sets and a key picture, so the copies join into one stream.
    const std::vector<uint8_t> bytes = annexb::read_file(one_pass);
    FILE* out = std::fopen(path.c_str(), "wb");
    for (int pass = 0; out && pass < passes; ++pass)
        std::fwrite(bytes.data(), 1, bytes.size(), out);
    if (out) std::fclose(out);
    return path;
}

// ffmpeg's own account of its decoder: with -benchmark_all it prints the
// user and system time of every decode call, so start-up, demuxing and the
// null output are left out.
double ffmpeg_decode_seconds(const std::string& clip) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -nostats -threads 1 -benchmark_all -i '" + clip +
        "' -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        std::fprintf(stderr, "cannot run ffmpeg\n");
        std::exit(1);
    }
    double micros = 0;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        unsigned long long user = 0, sys = 0, real = 0;
        char stage[64] = {};
        // "bench: <user> user <sys> sys <real> real <stage> ..."
        const char* at = std::strstr(line, "bench:");
        if (at &&
            std::sscanf(at, "bench: %llu user %llu sys %llu real %63s", &user, &sys, &real,
                        stage) == 4 &&
            std::strcmp(stage, "decode_video") == 0) {
            micros += static_cast<double>(user + sys);
        }
    }
    if (pclose(pipe) != 0 || micros <= 0) {
        std::fprintf(stderr, "ffmpeg failed on %s\n", clip.c_str());
        std::exit(1);
    }
    return micros * 1e-6;
}

double library_seconds(const std::vector<Unit>& units, size_t* pictures) {
    Hi264DecAttributes attributes{0, 0, 1920 / 16, 1200 / 16, 8, 16, 0, 0};
    Hi264Decoder* decoder = Hi264DecCreate(&attributes);
    Hi264DecPicture picture{};
    *pictures = 0;
    const double start = cpu_seconds();
    for (const Unit& unit : units) {
        int32_t rc =
            Hi264DecFrame(decoder, unit.data(), static_cast<uint32_t>(unit.size()), 0, &picture, 0);
        while (rc == HI264DEC_PICTURE) {
            ++*pictures;
            rc = Hi264DecFrame(decoder, nullptr, 0, 0, &picture, 0);
        }
    }
    const double elapsed = cpu_seconds() - start;
    Hi264DecDestroy(decoder);
    return elapsed;
}

double wrapper_seconds(const std::vector<Unit>& units, size_t* pictures) {
    decoder::CH264Decoder decoder;
    decoder.Open(1920, 1200);
    decoder::DecodedPicture picture{};
    *pictures = 0;
    uint64_t checksum = 0;  // touch the output so the copy cannot be skipped
    const double start = cpu_seconds();
    for (const Unit& unit : units) {
        decoder.Decode(unit.data(), static_cast<uint32_t>(unit.size()), &picture);
        if (picture.present) {
            ++*pictures;
            checksum += picture.y[picture.width * (picture.height / 2)];
        }
    }
    const double elapsed = cpu_seconds() - start;
    if (checksum == 1) std::fprintf(stderr, " ");
    return elapsed;
}

int pin_to_one_cpu() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    int cpu = -1;
    for (int i = CPU_SETSIZE - 1; i >= 0; --i) {
        if (CPU_ISSET(i, &allowed)) {
            cpu = i;
            break;
        }
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    return cpu;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 250;
    int passes = 2;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--passes")) passes = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    }
    const fs::path dir =
        fs::temp_directory_path() / ("corvane-h264-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);

    const Size sizes[] = {{704, 576}, {1280, 720}, {1920, 1080}};
    std::vector<std::string> clips;
    for (Size s : sizes)
        clips.push_back(make_clip(dir, s, frames, passes));
    const int cpu = pin_to_one_cpu();

    std::printf("one core (cpu %d), %d frames x %d passes, best of %d rounds\n", cpu, frames,
                passes, rounds);
    // Ratios are of decoding times: 1.05 = 5% slower than ffmpeg.
    std::printf("%-10s %11s %12s %12s %15s %15s %16s\n", "size", "ffmpeg fps", "library fps",
                "wrapper fps", "library/ffmpeg", "wrapper/ffmpeg", "wrapper/library");
    for (size_t i = 0; i < clips.size(); ++i) {
        const std::vector<uint8_t> bytes = annexb::read_file(clips[i]);
        const std::vector<Unit> units = annexb::split_access_units(bytes);
        const double pictures = static_cast<double>(units.size());
        double best_ffmpeg = 1e9, best_library = 1e9, best_wrapper = 1e9;
        size_t library_pictures = 0, wrapper_pictures = 0;
        for (int round = 0; round < rounds; ++round) {
            best_ffmpeg = std::min(best_ffmpeg, ffmpeg_decode_seconds(clips[i]));
            best_library = std::min(best_library, library_seconds(units, &library_pictures));
            best_wrapper = std::min(best_wrapper, wrapper_seconds(units, &wrapper_pictures));
        }
        if (library_pictures != units.size() || wrapper_pictures != units.size()) {
            std::fprintf(stderr, "picture count mismatch: %zu %zu of %zu\n", library_pictures,
                         wrapper_pictures, units.size());
            return 1;
        }
        char name[32];
        std::snprintf(name, sizeof name, "%ux%u", sizes[i].width, sizes[i].height);
        std::printf("%-10s %11.1f %12.1f %12.1f %15.3f %15.3f %16.3f\n", name,
                    pictures / best_ffmpeg, pictures / best_library, pictures / best_wrapper,
                    best_library / best_ffmpeg, best_wrapper / best_ffmpeg,
                    best_wrapper / best_library);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
