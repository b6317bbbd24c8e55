// The size lines of the browsers' entries. Sizes are 64-bit: recordings
// pass 4 GiB.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::recordings {

// Whole KB below 1024 KB ("1023 KB"), else MB with two decimals ("1.00 MB").
std::string RecordingSizeText(uint64_t bytes);
// Whole KB ("0 KB" for 1023 bytes).
std::string SnapshotSizeText(uint64_t bytes);

}  // namespace corvane::recordings
