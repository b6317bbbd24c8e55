/*
 * Generates a 16-bit sine and measures recorded samples by comparing powers. The mean square gives
 * the total power, and a Goertzel filter gives the part carried by one frequency. Their ratio is
 * the tone share, a scan of the filter over a grid finds the strongest frequency, and the root of
 * the total is the level. Empty input counts as zero power.
 */
#include "tests/platform_aac/tone.h"

#include <cmath>
#include <numbers>

namespace tonetest {
namespace {

// Power of the sine of `frequency_hz` in `samples` (Goertzel): A^2 / 2 for a
// tone of amplitude A.
double sine_power(const std::vector<int16_t>& samples, uint32_t rate_hz, double frequency_hz) {
    if (samples.empty()) return 0.0;
    const double w = 2.0 * std::numbers::pi * frequency_hz / rate_hz;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (int16_t x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude at this frequency. For a tone of amplitude A over whole periods it is
    // (A * n / 2)^2, so the scaling below yields A^2 / 2, the same unit as mean_square.
    const double magnitude2 = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    const double n = static_cast<double>(samples.size());
    return 2.0 * magnitude2 / (n * n);
}

double mean_square(const std::vector<int16_t>& samples) {
    double sum = 0.0;
    for (int16_t x : samples)
        sum += double(x) * double(x);
    return samples.empty() ? 0.0 : sum / static_cast<double>(samples.size());
}

}  // namespace

std::vector<int16_t> sine(double frequency_hz, double amplitude, uint32_t rate_hz, size_t samples) {
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i) {
        // Rounded to the nearest step, not cut towards zero. The amplitude must stay within 32767
        // for the peaks to fit.
        out[i] = static_cast<int16_t>(std::lround(
            amplitude * std::sin(2.0 * std::numbers::pi * frequency_hz * double(i) / rate_hz)));
    }
    return out;
}

double tone_share(const std::vector<int16_t>& samples, uint32_t rate_hz, double frequency_hz) {
    const double total = mean_square(samples);
    // Silence has no power to divide by, so its share is 0.
    return total == 0.0 ? 0.0 : sine_power(samples, rate_hz, frequency_hz) / total;
}

double dominant_frequency_hz(const std::vector<int16_t>& samples, uint32_t rate_hz) {
    // A start below zero lets 50 Hz win even for silence. Ties keep the lower frequency, and a
    // rate of 100 Hz or less leaves nothing to scan and returns 0.
    double best = 0.0, best_power = -1.0;
    for (double f = 50.0; f < rate_hz / 2.0; f += 5.0) {
        const double p = sine_power(samples, rate_hz, f);
        if (p > best_power) {
            best_power = p;
            best = f;
        }
    }
    return best;
}

double rms(const std::vector<int16_t>& samples) {
    return std::sqrt(mean_square(samples));
}

}  // namespace tonetest
