/*
 * Makes a test signal free of zeros and collects the nonzero samples from a monitor, so that the
 * two can be compared directly.
 */
#include "tests/platform_media/sink_recording.h"

#include <cmath>

#include "tests/support/wait.h"

namespace mediatest {

std::vector<int16_t> signal_without_zeros(size_t samples) {
    std::vector<int16_t> s(samples);
    for (size_t i = 0; i < samples; ++i) {
        // The sum stays within 12001 either way, well inside 16 bits. Truncation can still give 0,
        // which the next step turns into 1.
        s[i] = static_cast<int16_t>(9000 * std::sin(double(i) * 0.37) +
                                    3000 * std::cos(double(i) * 0.05) + 1);
        if (s[i] == 0) s[i] = 1;
    }
    return s;
}

std::vector<int16_t> record_sound_until_quiet(platform::sound::CaptureStream& monitor,
                                              size_t quiet_blocks, uint32_t deadline_ms) {
    using platform::sound::ReadResult;
    std::vector<uint8_t> block(monitor.block_bytes());
    std::vector<int16_t> heard;
    size_t quiet_in_a_row = 0;
    test_support::wait_until(
        [&] {
            const ReadResult r = monitor.read_block(block.data(), 200);
            if (r == ReadResult::kFailed || r == ReadResult::kStopped) return true;
            // A read without a block neither adds to the quiet run nor breaks it.
            if (r != ReadResult::kBlock) return false;
            const auto* samples = reinterpret_cast<const int16_t*>(block.data());
            bool quiet = true;
            for (size_t i = 0; i < block.size() / 2; ++i) {
                if (samples[i] != 0) {
                    heard.push_back(samples[i]);
                    quiet = false;
                }
            }
            // One nonzero sample restarts the count: with quiet_blocks at 3, two silent blocks and
            // a loud one lead back to 0.
            quiet_in_a_row = quiet ? quiet_in_a_row + 1 : 0;
            // Requiring some sound first keeps the silence before the signal from ending the
            // recording.
            return !heard.empty() && quiet_in_a_row >= quiet_blocks;
        },
        deadline_ms);
    return heard;
}

}  // namespace mediatest
