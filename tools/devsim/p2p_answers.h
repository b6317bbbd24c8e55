// devsim's answers on P2P links: every device command with a canned record
// of its exact layout (set commands change what later gets return, for all
// links of the device), chunked answers, device events (on a timer or on
// demand), live video from an H.264 Annex-B clip on media channel 0 and
// G.711 sound on channel 1, recordings found and played back on channels 2
// and 3, and the faults of P2pAnswerConfig.
//
// Threads: `factory()` is called by the P2P service for each new link; the
// handlers it makes run as its interface says. `raise_event` may be called
// from any thread.
#pragma once

#include <memory>
#include <string>

#include "tools/devsim/p2p_answer_config.h"
#include "tools/devsim/p2p_command_handler.h"
#include "tools/devsim/p2p_device_state.h"

namespace devsim {

struct P2pAnswerCounters {
    uint64_t commands = 0;
    uint64_t answers = 0;
    uint64_t talk_bytes = 0;
    uint64_t ptz_steps = 0;
    uint64_t video_frames = 0;
    uint64_t refused = 0;  // requests answered with a nonzero status
};

class P2pAnswers {
public:
    explicit P2pAnswers(P2pAnswerConfig config);
    ~P2pAnswers();
    P2pAnswers(const P2pAnswers&) = delete;
    P2pAnswers& operator=(const P2pAnswers&) = delete;

    // Reads the clips and the picture; false (and `*error`) when a file
    // named in the configuration cannot be used.
    bool load(std::string* error);

    P2pCommandHandlerFactory factory();

    // Device event `code` on every open link; the number of links.
    int raise_event(int32_t code);
    // The state of device `index` (made on first use).
    std::shared_ptr<P2pDeviceState> device(int index, const std::string& serial);
    P2pAnswerCounters counters() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace devsim
