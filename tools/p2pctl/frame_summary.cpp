/*
 * Turns frames taken from a media channel into small records and, at the end, into one line of
 * totals. pull_frames borrows a frame from the link, has FrameSummary::add note its type, size and
 * NAL units, writes H.264 data out if asked, and gives the frame back. The summary keeps no frame
 * data, so it stays valid after the release; print can then be called at any time.
 */
#include "tools/p2pctl/frame_summary.h"

#include <algorithm>
#include <map>

#include "tools/media/annexb/annexb.h"

namespace p2pctl {

namespace {

constexpr int kFrameH264 = 1;
constexpr uint8_t kNalIdr = 5;
constexpr uint8_t kNalSps = 7;

// Several type numbers may share a name: 55 to 58 are all "g726", while 54 is "other".
const char* kind_name(int type) {
    switch (type) {
        case 1:
            return "h264";
        case 2:
            return "g711a";
        case 51:
            return "g711u";
        case 52:
            return "pcm";
        case 53:
            return "adpcm";
        case 59:
            return "aac";
        default:
            return type >= 55 && type <= 58 ? "g726" : "other";
    }
}

}  // namespace

void FrameSummary::add(const P2pFrameInfo& frame, int channel, bool verbose) {
    PulledFrame f;
    f.type = frame.frame_type;
    f.info = frame.info;
    f.start = frame.start;
    f.size = static_cast<size_t>(frame.length);
    if (frame.frame_type == kFrameH264) {
        // Only H.264 data is searched for NAL units; sound frames keep an empty list and are never
        // key frames.
        f.nal_types = annexb::nal_types({frame.data, f.size});
        f.key = std::any_of(f.nal_types.begin(), f.nal_types.end(),
                            [](uint8_t t) { return t == kNalSps || t == kNalIdr; });
    }
    if (verbose) {
        // The size before push_back is the frame's own number, counted from 0.
        std::printf("frame %zu channel %d kind %s size %zu info %d start %d key %d", frames_.size(),
                    channel, kind_name(f.type), f.size, f.info, f.start, f.key ? 1 : 0);
        if (!f.nal_types.empty()) {
            std::printf(" nal");
            for (uint8_t t : f.nal_types)
                std::printf(" %u", t);
        }
        std::printf("\n");
    }
    frames_.push_back(std::move(f));
}

void FrameSummary::print(std::FILE* out) const {
    std::map<std::string, size_t> kinds;
    size_t bytes = 0;
    size_t keys = 0;
    size_t largest = 0;
    for (const auto& f : frames_) {
        // Counts by name, not number, so types 55 and 58 add to one "g726" total; the map prints
        // the names in alphabetical order.
        ++kinds[kind_name(f.type)];
        bytes += f.size;
        keys += f.key ? 1 : 0;
        largest = std::max(largest, f.size);
    }
    std::fprintf(out, "summary frames %zu bytes %zu key %zu largest %zu", frames_.size(), bytes,
                 keys, largest);
    for (const auto& [name, n] : kinds)
        std::fprintf(out, " %s %zu", name.c_str(), n);
    if (!frames_.empty()) {
        std::fprintf(out, " first-info %d last-info %d", frames_.front().info, frames_.back().info);
    }
    std::fprintf(out, "\n");
}

size_t pull_frames(P2pConnection* conn, int channel, size_t count, uint32_t timeout_ms,
                   FrameSummary& summary, std::FILE* out, bool verbose) {
    size_t pulled = 0;
    while (pulled < count) {
        P2pFrameInfo frame{};
        const int got = KVP2pConnGetFrame(conn, channel, &frame, timeout_ms);
        // A timeout and a lost link both end the loop here; the caller sees fewer frames than it
        // asked for.
        if (got != 1) break;
        summary.add(frame, channel, verbose);
        if (out != nullptr && frame.frame_type == kFrameH264) {
            std::fwrite(frame.data, 1, static_cast<size_t>(frame.length), out);
        }
        // Must come after add and fwrite, which both read frame.data.
        KVP2pConnReleaseFrame(conn, channel, &frame);
        ++pulled;
    }
    return pulled;
}

}  // namespace p2pctl
