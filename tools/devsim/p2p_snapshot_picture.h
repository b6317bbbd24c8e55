// The picture that the simulated device sends for a snapshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// A 160 x 120 JPEG test pattern, made with libjpeg.
std::vector<uint8_t> made_up_picture();
// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> read_picture(const std::string& path);

}  // namespace devsim
