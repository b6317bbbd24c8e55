// Measures of a recorded tone, for the tests that play or encode one and
// read it back through a referee (ffmpeg, a PulseAudio monitor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonetest {

// A sine of `frequency_hz` at `amplitude` (of 32768), `samples` long.
std::vector<int16_t> sine(double frequency_hz, double amplitude, uint32_t rate_hz, size_t samples);

// The share (0..1) of the power of `samples` that the sine of `frequency_hz`
// carries: 1 for a pure tone of that frequency, near 0 for another tone or
// noise.
double tone_share(const std::vector<int16_t>& samples, uint32_t rate_hz, double frequency_hz);

// The frequency (to 5 Hz) of the strongest sine between 50 Hz and half the
// rate.
double dominant_frequency_hz(const std::vector<int16_t>& samples, uint32_t rate_hz);

double rms(const std::vector<int16_t>& samples);

}  // namespace tonetest
