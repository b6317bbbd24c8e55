// Frames pulled from a media channel, and what a person wants to know of
// them: kinds, sizes, key frames, time stamps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "halvex/kvp2p.h"

namespace p2pctl {

struct PulledFrame {
    int type = 0;
    int info = 0;
    int start = 0;
    size_t size = 0;
    bool key = false;                // H.264 with a sequence parameter set or an IDR slice
    std::vector<uint8_t> nal_types;  // of an H.264 frame
};

class FrameSummary {
public:
    // Adds a frame; prints one line for it when `verbose`.
    void add(const P2pFrameInfo& frame, int channel, bool verbose);
    // The closing lines.
    void print(std::FILE* out) const;
    size_t frames() const { return frames_.size(); }

private:
    std::vector<PulledFrame> frames_;
};

// Pulls frames from `channel` until `count` came, `timeout_ms` passed
// without one, or the link ended; appends H.264 data to `out` when it is
// open. Returns the number pulled.
size_t pull_frames(P2pConnection* conn, int channel, size_t count, uint32_t timeout_ms,
                   FrameSummary& summary, std::FILE* out, bool verbose);

}  // namespace p2pctl
