// The reply text that starts a streamed recording (a device's "playfile", a
// host's "PLAY"): body lines naming the stream's sound format, duration and
// start time.
#pragma once

#include <cstdint>
#include <string>

#include "zandor/zandor_files.h"

namespace recfile {

// Defaults of a reply that leaves keys out.
inline constexpr uint32_t kPlayDefaultRate = 8000;
inline constexpr uint32_t kPlayDefaultBits = 16;
inline constexpr uint32_t kPlayDefaultChannels = 1;
inline constexpr uint32_t kPlayDefaultDurationMs = 99999000;

// The keys of a reply: the number found, and `info` with the defaults for
// the keys left out (end time = start + duration / 1000).
int ParsePlayReply(const std::string& text, FileInfo* info);

}  // namespace recfile
