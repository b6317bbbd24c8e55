// What ffmpeg and ffprobe say about a recording, and the power of a tone in
// the sound they decode: the referees of the recording tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// The non-empty lines of a text.
std::vector<std::string> lines_of(const std::string& text);

// Runs ffmpeg (`argv` starts with "ffmpeg") and returns what it wrote to its
// standard error during this run, plus "exit status N" when it failed; its
// standard output goes to `*output` when given.
std::string ffmpeg_says(const std::vector<std::string>& argv, std::string* output = nullptr);

// An MP4 as a camera's recording looks to a player: H.264 test pictures of
// `size` ("320x240") at 25 a second and an AAC tone, `seconds` long, its
// index first. Returns what ffmpeg said (empty when it made the file).
std::string make_av_recording(const std::string& path, const std::string& size, int seconds);

// One field of one stream ("v:0", "a:0") as ffprobe -count_frames reads it
// ("width", "nb_read_frames", "profile"); empty when there is none.
std::string stream_field(const std::string& path, const std::string& stream,
                         const std::string& field);

// Power of `hz` in 16-bit little-endian mono samples at `rate_hz`
// (Goertzel).
double tone_power(const std::string& pcm_s16le, double hz, uint32_t rate_hz);

}  // namespace test_support
