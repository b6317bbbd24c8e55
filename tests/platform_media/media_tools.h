// Referees for the audio tests: ffmpeg and sox on samples, and signal
// measures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

// ffmpeg: decodes `input` (raw, described by `input_format`, e.g. {"-f",
// "alaw", "-ar", "8000"}) to 16-bit mono samples.
std::vector<int16_t> ffmpeg_decode(const std::vector<uint8_t>& input,
                                   const std::vector<std::string>& input_format);
// ffmpeg: encodes 16-bit mono 8000 Hz samples with `output_format` (e.g.
// {"-c:a", "g726", "-code_size", "4", "-f", "g726"}) and returns the bytes.
std::vector<uint8_t> ffmpeg_encode(const std::vector<int16_t>& samples,
                                   const std::vector<std::string>& output_format);

// sox: `seconds` of a sine of `frequency_hz` at `amplitude` (0..1) of full
// scale, 8000 Hz mono.
std::vector<int16_t> sox_sine(double frequency_hz, double seconds, double amplitude);

// Signal-to-noise ratio of `test` against `reference` in dB, over the common
// length.
double snr_db(const std::vector<int16_t>& reference, const std::vector<int16_t>& test);

}  // namespace mediatest
