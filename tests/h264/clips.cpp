#include "tests/h264/clips.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

// Clips and ffmpeg's MD5 lists are shared by every test process of one
// build (each test case runs in its own process): made once, published by
// rename so that parallel processes never see half a file.
fs::path cache_dir() {
    static const fs::path dir = [] {
        const char* bin = std::getenv("CORVANE_BIN_DIR");
        fs::path d = bin ? fs::path(bin).parent_path() / "test-data" / "h264" : scratch().dir();
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void publish(const std::string& temp, const fs::path& final_path) {
    std::error_code error;
    fs::rename(temp, final_path, error);
    if (error) throw std::runtime_error("cannot publish " + final_path.string());
}

std::string temp_name(const fs::path& final_path) {
    return final_path.string() + ".tmp" + std::to_string(getpid());
}

std::string key_of(const std::string& text) {
    return std::to_string(std::hash<std::string>{}(text));
}

}  // namespace

std::string scratch_path(const std::string& name) {
    return (scratch().dir() / name).string();
}

std::string clip_path(const ClipSpec& clip) {
    std::string params = "keyint=" + std::to_string(clip.key_interval) +
                         ":min-keyint=" + std::to_string(clip.key_interval) + ":scenecut=0";
    if (clip.x264_params[0] != '\0') params += std::string(":") + clip.x264_params;
    const std::string options = "testsrc=size=" + std::to_string(clip.width) + "x" +
                                std::to_string(clip.height) + ":rate=25 -frames:v " +
                                std::to_string(clip.frames) +
                                " -c:v libx264 -preset veryfast -threads 1 -pix_fmt yuv420p -bf " +
                                std::to_string(clip.b_frames) + " -x264-params " + params;
    const fs::path path = cache_dir() / (std::string(clip.name) + "-" + key_of(options) + ".264");
    if (fs::exists(path)) return path.string();
    const std::string temp = temp_name(path);
    run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " + options + " -f h264 '" +
        temp + "'");
    publish(temp, path);
    return path.string();
}

std::vector<std::string> ffmpeg_picture_md5s(const std::string& path, const std::string& filter) {
    const fs::path list =
        cache_dir() / (fs::path(path).filename().string() + "-" + key_of(filter) + ".md5");
    std::string output;
    if (fs::exists(list)) {
        std::ifstream in(list);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i '" + path + "'";
        if (!filter.empty()) command += " -vf " + filter;
        command += " -fps_mode passthrough -pix_fmt yuv420p -f framemd5 -";
        output = run(command);
        const std::string temp = temp_name(list);
        std::ofstream(temp) << output;
        publish(temp, list);
    }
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
