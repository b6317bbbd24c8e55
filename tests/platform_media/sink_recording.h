// What a null sink played, read back from its monitor: the sink plays zeros
// while nothing is sent, so a signal without zero samples is told apart from
// its silence sample by sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/sound/sound.h"

namespace mediatest {

// `samples` of a signal with no zero sample and no long flat run.
std::vector<int16_t> signal_without_zeros(size_t samples);

// Reads the monitor's blocks and keeps their nonzero samples until, after
// some sound, `quiet_blocks` blocks in a row were silent (or the monitor
// ends, or `deadline_ms` passed): the sound the sink played, without its
// silence.
std::vector<int16_t> record_sound_until_quiet(platform::sound::CaptureStream& monitor,
                                              size_t quiet_blocks, uint32_t deadline_ms);

}  // namespace mediatest
