/*
 * Makes H.264 test clips with ffmpeg and reads streams back, either cut into access units or as
 * ffprobe describes them. h264_clip turns its options into ffmpeg arguments, hashes them into a
 * file name, and hands shared_data_file that name with a callback that encodes to the path it is
 * given. The two readers take a path, so they also work on files made elsewhere.
 */
#include "tests/support/h264_clips.h"

#include <cstdlib>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tools/media/annexb/annexb.h"

namespace test_support {

std::string h264_clip(const ClipOptions& o) {
    // Equal keyint and min-keyint, with scene cuts off, leave the encoder no freedom to place key
    // frames anywhere but at the interval.
    std::string params = "keyint=" + std::to_string(o.key_interval) +
                         ":min-keyint=" + std::to_string(o.key_interval) + ":scenecut=0";
    if (!o.x264_params.empty()) params += ":" + o.x264_params;
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    const std::string source = o.source.empty() ? "testsrc" : o.source;
    // A lavfi source takes its first option after '=' and later ones after ':', so plain "testsrc"
    // becomes "testsrc=size=320x240:rate=25".
    const char* joint = source.find('=') == std::string::npos ? "=" : ":";
    const std::string graph = source + joint + "size=" + size + ":rate=25";
    std::vector<std::string> options = {"-f",           "lavfi",
                                        "-i",           graph,
                                        "-frames:v",    std::to_string(o.frames),
                                        "-c:v",         "libx264",
                                        "-preset",      "veryfast",
                                        "-threads",     "1",
                                        "-pix_fmt",     o.pix_fmt,
                                        "-bf",          std::to_string(o.b_frames),
                                        "-x264-params", params};
    if (!o.filter.empty()) options.insert(options.end(), {"-vf", o.filter});
    if (!o.color_range.empty()) options.insert(options.end(), {"-color_range", o.color_range});
    // ffmpeg applies output options to the file named after them, so these must stay ahead of the
    // path the callback appends.
    options.insert(options.end(), {"-f", "h264"});
    // Each option enters the hash, so clips that differ only in B frames, say, get different
    // names. An option added after this loop would let unlike clips share one file.
    std::string key;
    for (const std::string& option : options)
        key += option + " ";
    const std::string name = "clip-" + size + "-" + std::to_string(o.frames) + "-" +
                             std::to_string(std::hash<std::string>{}(key)) + ".264";
    return shared_data_file(name, [&](const std::string& path) {
        std::vector<std::string> argv = {"ffmpeg",    "-nostdin", "-hide_banner",
                                         "-loglevel", "error",    "-y"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(path);
        if (run_program(argv).status != 0) {
            throw std::runtime_error("ffmpeg could not make " + name + " (see " +
                                     program_log("ffmpeg") + ")");
        }
    });
}

std::vector<std::vector<uint8_t>> access_units(const std::string& path) {
    const auto stream = annexb::read_file(path);
    std::vector<std::vector<uint8_t>> units;
    for (auto unit : annexb::split_access_units(stream))
        units.emplace_back(unit.begin(), unit.end());
    return units;
}

VideoProbe probe_video(const std::string& path) {
    const ProgramResult r = run_program(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,nb_read_frames", "-of", "default=nw=1", path});
    VideoProbe probe;
    probe.status = r.status;
    probe.output = r.output;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        // "width=320" splits into "width" and "320". Fields ffprobe does not print keep their
        // defaults, so frames stays -1.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "codec_name") {
            probe.codec_name = value;
        } else if (key == "width") {
            probe.width = std::atoi(value.c_str());
        } else if (key == "height") {
            probe.height = std::atoi(value.c_str());
        } else if (key == "nb_read_frames") {
            // atoi gives 0 for text that is no number, such as "N/A".
            probe.frames = std::atoi(value.c_str());
        }
    }
    return probe;
}

}  // namespace test_support
