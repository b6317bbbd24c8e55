/*
 * Makes video clips by running ffmpeg through the shell and cuts them into access units. h264_clip
 * builds a file name from the size and frame count, returns a file already there under that name,
 * and otherwise has run_command encode it; access_units takes the path that comes back. The name
 * holds those three numbers alone, so after a change to the encoder options the old clips stay in
 * use until they are deleted.
 */
#include "tests/halvex_commands/test_clip.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tools/media/annexb/annexb.h"

namespace halvex_test {

namespace fs = std::filesystem;

std::string run_command(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::string output;
    char buffer[4096];
    size_t n;
    // Reads to the end before pclose, since a command facing a full pipe could not finish. Error
    // output is not part of the result.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
    return output;
}

std::string h264_clip(int frames, int width, int height) {
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    const fs::path dir = bin ? fs::path(bin).parent_path() / "test-data" / "halvex_commands"
                             : fs::temp_directory_path() / "corvane-halvex-commands";
    fs::create_directories(dir);
    const std::string name = "testsrc-" + std::to_string(width) + "x" + std::to_string(height) +
                             "-" + std::to_string(frames) + ".264";
    const fs::path path = dir / name;
    if (fs::exists(path)) return path.string();
    // The process number gives each process its own unfinished file, and as it lies in the same
    // folder, the rename puts a whole clip in place in one step.
    const std::string temp = path.string() + ".tmp" + std::to_string(getpid());
    run_command("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=" +
                std::to_string(width) + "x" + std::to_string(height) + ":rate=25 -frames:v " +
                std::to_string(frames) +
                " -c:v libx264 -preset veryfast -threads 1 -pix_fmt yuv420p -bf 0"
                " -x264-params keyint=25:min-keyint=25:scenecut=0 -f h264 '" +
                temp + "'");
    fs::rename(temp, path);
    return path.string();
}

std::vector<std::vector<uint8_t>> access_units(const std::string& path) {
    const auto stream = annexb::read_file(path);
    // Each unit is copied, because the stream it is cut from ends with this function.
    std::vector<std::vector<uint8_t>> units;
    for (auto unit : annexb::split_access_units(stream))
        units.emplace_back(unit.begin(), unit.end());
    return units;
}

}  // namespace halvex_test
