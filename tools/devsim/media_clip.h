// What the simulated device streams: the access units of an H.264 Annex-B
// file, and G.711 A-law sound (a tone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/devsim/media_packets.h"

namespace devsim {

struct ClipFrame {
    std::vector<Bytes> nals;  // without start codes
    bool key = false;         // holds a sequence parameter set
    Bytes annexb;             // the access unit as it stands in the file
};

class MediaClip {
public:
    // False (and `*error`) when the file cannot be read or holds no access
    // unit.
    bool load(const std::string& path, std::string* error);
    const std::vector<ClipFrame>& frames() const { return frames_; }
    bool empty() const { return frames_.empty(); }
    // Index of the first key frame at or after `index` (wrapping); `index`
    // itself when there is none.
    size_t next_key(size_t index) const;

private:
    std::vector<ClipFrame> frames_;
};

inline constexpr size_t kAudioFrameSamples = 160;  // 20 ms at 8000 Hz
inline constexpr uint32_t kAudioFrameMs = 20;

// Frame `index` of a 400 Hz tone, G.711 A-law.
Bytes alaw_tone_frame(uint32_t index);

}  // namespace devsim
