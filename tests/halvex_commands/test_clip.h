// H.264 test clips made by ffmpeg (libx264, testsrc), shared by the test
// processes of one build: made once, published by rename.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace halvex_test {

// An Annex-B clip of `frames` frames at 25 fps with a key frame every 25.
std::string h264_clip(int frames, int width = 320, int height = 240);

// Runs a shell command; its output, or throws when it fails.
std::string run_command(const std::string& command);

// The clip's access units, each as it stands in the file.
std::vector<std::vector<uint8_t>> access_units(const std::string& path);

}  // namespace halvex_test
