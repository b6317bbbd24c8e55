/*
 * Turns the reply text into a FileInfo: a key table points at locals preset with the defaults, the
 * parser overwrites those it finds, and the results are then copied out.
 */
#include "common/recfile/play_reply.h"

#include "common/devtext/ctp_args.h"

namespace recfile {

int ParsePlayReply(const std::string& text, FileInfo* info) {
    int32_t rate = kPlayDefaultRate;
    int32_t bits = kPlayDefaultBits;
    int32_t channels = kPlayDefaultChannels;
    int32_t duration = static_cast<int32_t>(kPlayDefaultDurationMs);
    int32_t start = 0;
    devtext::KeyTable keys[] = {
        {"nSamplesPerSec", devtext::kKeyInt, &rate, 0, nullptr},
        {"nBitPerSample", devtext::kKeyInt, &bits, 0, nullptr},
        {"nChannels", devtext::kKeyInt, &channels, 0, nullptr},
        {"dwDuration", devtext::kKeyInt, &duration, 0, nullptr},
        {"tmStart", devtext::kKeyInt, &start, 0, nullptr},
    };
    // The parser gets a writable pointer, so it works on a copy and the caller's text stays
    // unchanged.
    std::string body = text;
    const int found = devtext::CtpParseArgs(body.data(), keys, 5, devtext::kCtpArgsKeepOld);
    *info = FileInfo{};
    info->sample_rate = static_cast<uint32_t>(rate);
    info->bits_per_sample = static_cast<uint32_t>(bits);
    info->channels = static_cast<uint32_t>(channels);
    info->duration_ms = static_cast<uint32_t>(duration);
    info->start_time = static_cast<uint32_t>(start);
    // Whole seconds: start 1000 with a duration of 2500 ms ends at 1002.
    info->end_time = info->start_time + info->duration_ms / 1000;
    return found;
}

}  // namespace recfile
