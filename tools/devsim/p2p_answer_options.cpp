/*
 * Holds the command-line side of the P2P answer settings: the help text, and a parser that handles
 * one option per call and writes it into the caller's P2pAnswerConfig. The caller hands over the
 * flag and a callback that yields the option's argument; the callback runs once, and only for a
 * known flag that needs an argument. A numeric option reaches the config after its range check, so
 * a bad number leaves the earlier setting in place. Repeated fault options add up, while the
 * others replace what was there.
 */
#include "tools/devsim/p2p_answer_options.h"

#include <cstdlib>
#include <cstring>

namespace devsim {

// The values in brackets repeat the defaults of P2pAnswerConfig by hand, so a changed default has
// to be changed here too.
const char* p2p_answer_usage() {
    return "  --p2p-clip FILE        H.264 Annex-B clip of live video (the --clip file)\n"
           "  --p2p-playback FILE    clip of SD-card playback (the live clip)\n"
           "  --p2p-snapshot FILE    JPEG of the snapshot command (a made-up picture)\n"
           "  --p2p-fps N            video frames per second (25; 0 = unpaced)\n"
           "  --p2p-packet N         media packet payload bytes (1400)\n"
           "  --p2p-chunk N          answer chunk bytes (1024)\n"
           "  --p2p-events-every MS  device events 1, 2, 3 on a timer\n"
           "  --p2p-recordings N     recordings on the SD card, before today (6)\n"
           "  --p2p-recent-recordings N  more, started in the last hour (0)\n"
           "  --p2p-search-by-time   the time search lists only recordings in its range\n"
           "  --p2p-answer-fault F   silence | stale | gaps | garbage\n"
           "  --p2p-fault-every N    packets between media faults (10)\n"
           "  --p2p-answer-delay MS  wait before answering each command (0)\n";
}

int parse_p2p_answer_option(const std::string& flag, const std::function<const char*()>& value,
                            P2pAnswerConfig* config) {
    // Reads the argument as decimal, both limits included. Empty text or trailing characters fail,
    // so "25" passes and "25fps" does not; a number too big for long is clamped by strtol and then
    // fails the range check.
    auto number = [&](long low, long high, long* out) {
        char* end = nullptr;
        const char* text = value();
        *out = std::strtol(text, &end, 10);
        return end != text && *end == '\0' && *out >= low && *out <= high;
    };
    long n = 0;
    if (flag == "--p2p-clip") {
        config->live_clip = value();
    } else if (flag == "--p2p-playback") {
        config->playback_clip = value();
    } else if (flag == "--p2p-snapshot") {
        config->snapshot_file = value();
    } else if (flag == "--p2p-fps") {
        if (!number(0, 1000, &n)) return -1;
        config->fps = static_cast<uint32_t>(n);
    } else if (flag == "--p2p-packet") {
        if (!number(1, 65535, &n)) return -1;
        config->media_payload = static_cast<size_t>(n);
    } else if (flag == "--p2p-chunk") {
        if (!number(1, 1500, &n)) return -1;
        config->answer_chunk = static_cast<size_t>(n);
    } else if (flag == "--p2p-events-every") {
        if (!number(0, 86400000, &n)) return -1;
        config->event_every_ms = static_cast<uint32_t>(n);
    } else if (flag == "--p2p-recordings") {
        if (!number(0, 1000, &n)) return -1;
        config->recordings = static_cast<int>(n);
    } else if (flag == "--p2p-recent-recordings") {
        if (!number(0, 12, &n)) return -1;
        config->recent_recordings = static_cast<int>(n);
    } else if (flag == "--p2p-search-by-time") {
        // A switch without an argument, so the callback is not called.
        config->search_by_time = true;
    } else if (flag == "--p2p-fault-every") {
        if (!number(1, 1000000, &n)) return -1;
        config->fault_every = static_cast<uint32_t>(n);
    } else if (flag == "--p2p-answer-delay") {
        if (!number(0, 60000, &n)) return -1;
        config->answer_delay_ms = static_cast<uint32_t>(n);
    } else if (flag == "--p2p-answer-fault") {
        const char* f = value();
        if (!std::strcmp(f, "silence")) {
            // Each fault has its own bit: stale and then gaps gives 2 | 4 = 6.
            config->faults |= kAnswerFaultSilence;
        } else if (!std::strcmp(f, "stale")) {
            config->faults |= kAnswerFaultStale;
        } else if (!std::strcmp(f, "gaps")) {
            config->faults |= kMediaFaultGaps;
        } else if (!std::strcmp(f, "garbage")) {
            config->faults |= kMediaFaultGarbage;
        } else {
            return -1;
        }
    } else {
        return 0;
    }
    return 1;
}

}  // namespace devsim
