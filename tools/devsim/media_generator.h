// Packets of one medium, frame by frame: the clip's access units (looping)
// or the tone's 20 ms sound frames, with running sequence numbers and time
// stamps.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/devsim/media_clip.h"

namespace devsim {

enum class PacketLayout { kStream, kRtp };

struct GeneratorOptions {
    size_t max_payload = 1400;
    uint32_t frame_interval_ms = 40;  // time stamp step of a video frame
    bool ts_90khz = false;            // video time stamps count at 90 kHz
    uint16_t first_sequence = 1;
    bool start_codes = false;  // single-unit payloads keep an Annex-B start code
    bool loop = true;
};

class MediaGenerator {
public:
    // `clip` null: sound.
    MediaGenerator(const MediaClip* clip, const GeneratorOptions& options, PacketLayout layout);

    // The packets of the next frame; empty at the end of a clip that does
    // not loop.
    std::vector<Bytes> next_frame();
    // The next video frame starts at a key frame.
    void request_key() { want_key_ = true; }
    uint32_t frames_made() const { return frames_made_; }

private:
    Bytes wrap(const Bytes& payload, uint32_t timestamp, bool marker);

    const MediaClip* clip_;
    const GeneratorOptions options_;
    const PacketLayout layout_;
    size_t index_ = 0;
    uint32_t frames_made_ = 0;
    uint16_t sequence_;
    std::atomic<bool> want_key_{false};
    uint32_t ssrc_;
};

}  // namespace devsim
