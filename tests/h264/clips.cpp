#include "tests/h264/clips.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>

extern "C" {
#include <libavutil/md5.h>
}

namespace h264test {

namespace {

namespace fs = std::filesystem;

class Scratch {
public:
    Scratch() {
        dir_ = fs::temp_directory_path() / ("corvane-h264-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

std::string run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return output;
}

}  // namespace

std::string scratch_path(const std::string& name) {
    return (scratch().dir() / name).string();
}

std::string clip_path(const ClipSpec& clip) {
    static std::mutex lock;
    static std::set<std::string> made;
    const std::string path = scratch_path(std::string(clip.name) + ".264");
    std::lock_guard<std::mutex> guard(lock);
    if (made.count(path)) return path;
    std::string params = "keyint=" + std::to_string(clip.key_interval) +
                         ":min-keyint=" + std::to_string(clip.key_interval) + ":scenecut=0";
    if (clip.x264_params[0] != '\0') params += std::string(":") + clip.x264_params;
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=" +
        std::to_string(clip.width) + "x" + std::to_string(clip.height) + ":rate=25 -frames:v " +
        std::to_string(clip.frames) +
        " -c:v libx264 -preset veryfast -threads 1 -pix_fmt yuv420p -bf " +
        std::to_string(clip.b_frames) + " -x264-params " + params + " -f h264 '" + path + "'";
    run(command);
    made.insert(path);
    return path;
}

std::vector<std::string> ffmpeg_picture_md5s(const std::string& path, const std::string& filter) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i '" + path + "'";
    if (!filter.empty()) command += " -vf " + filter;
    command += " -fps_mode passthrough -pix_fmt yuv420p -f framemd5 -";
    const std::string output = run(command);
    // Lines: stream, dts, pts, duration, size, md5.
    std::vector<std::string> md5s;
    size_t line_start = 0;
    while (line_start < output.size()) {
        size_t line_end = output.find('\n', line_start);
        if (line_end == std::string::npos) line_end = output.size();
        const std::string line = output.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t comma = line.rfind(',');
        if (comma == std::string::npos) continue;
        size_t begin = comma + 1;
        while (begin < line.size() && line[begin] == ' ')
            ++begin;
        md5s.push_back(line.substr(begin));
    }
    return md5s;
}

std::string md5_hex(std::span<const uint8_t> bytes) {
    uint8_t digest[16];
    av_md5_sum(digest, bytes.data(), bytes.size());
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

std::string picture_md5(const DecodedPicture& p) {
    std::vector<uint8_t> packed;
    auto append = [&](const uint8_t* plane, uint32_t width, uint32_t height, uint32_t stride) {
        for (uint32_t row = 0; row < height; ++row) {
            const uint8_t* line = plane + static_cast<size_t>(row) * stride;
            packed.insert(packed.end(), line, line + width);
        }
    };
    append(p.y, p.width, p.height, p.y_stride);
    append(p.u, p.width / 2, p.height / 2, p.uv_stride);
    append(p.v, p.width / 2, p.height / 2, p.uv_stride);
    return md5_hex(packed);
}

}  // namespace h264test
