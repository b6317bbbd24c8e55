/*
 * Reads an H.264 Annex-B file into frames and computes a test tone as A-law sound. Loading cuts
 * the file into access units, keeps each unit's bytes as they stand for file playback, and also
 * keeps its NAL units without start codes for packetizing. Frames with a parameter set are marked,
 * so that a stream can jump to a point where decoding can begin.
 */
#include "tools/devsim/media_clip.h"

#include <cmath>

#include "platform/media/voice/g711.h"
#include "tools/media/annexb/annexb.h"

namespace devsim {

namespace {

constexpr uint8_t kSps = 7;
constexpr double kToneHz = 400.0;
constexpr double kToneAmplitude = 8000.0;
constexpr double kSampleRate = 8000.0;

// The unit without its 3- or 4-byte start code.
Bytes strip_start_code(std::span<const uint8_t> nal) {
    size_t at = 0;
    // Skips the zeros, then the 1 that ends the start code: 00 00 00 01 67 becomes 67.
    while (at < nal.size() && nal[at] == 0)
        ++at;
    if (at < nal.size() && nal[at] == 1) ++at;
    return Bytes(nal.begin() + static_cast<std::ptrdiff_t>(at), nal.end());
}

}  // namespace

bool MediaClip::load(const std::string& path, std::string* error) {
    frames_.clear();
    const std::vector<uint8_t> stream = annexb::read_file(path);
    if (stream.empty()) {
        *error = "cannot read " + path;
        return false;
    }
    for (std::span<const uint8_t> unit : annexb::split_access_units(stream)) {
        ClipFrame frame;
        frame.annexb.assign(unit.begin(), unit.end());
        for (const annexb::NalUnit& nal : annexb::split_nal_units(unit)) {
            frame.nals.push_back(strip_start_code(nal.bytes));
            if (nal.type == kSps) frame.key = true;
        }
        if (!frame.nals.empty()) frames_.push_back(std::move(frame));
    }
    if (frames_.empty()) {
        *error = "no access unit in " + path;
        return false;
    }
    return true;
}

// Tries each frame once, wrapping at the end. With key frames 0 and 3 of 5, index 4 gives 0. An
// empty clip skips the loop, so the modulo by zero is not reached.
size_t MediaClip::next_key(size_t index) const {
    for (size_t i = 0; i < frames_.size(); ++i) {
        const size_t at = (index + i) % frames_.size();
        if (frames_[at].key) return at;
    }
    return index;
}

Bytes alaw_tone_frame(uint32_t index) {
    int16_t samples[kAudioFrameSamples];
    for (size_t i = 0; i < kAudioFrameSamples; ++i) {
        // Time runs on across frames, so the tone does not jump between them: a frame is 160 /
        // 8000 s = 20 ms, eight periods of 400 Hz.
        const double t =
            (static_cast<double>(index) * kAudioFrameSamples + static_cast<double>(i)) /
            kSampleRate;
        samples[i] = static_cast<int16_t>(kToneAmplitude * std::sin(2.0 * M_PI * kToneHz * t));
    }
    Bytes codes(kAudioFrameSamples);
    platform::voice::alaw_encode(samples, kAudioFrameSamples, codes.data());
    return codes;
}

}  // namespace devsim
