/*
 * Turns clip frames or tone frames into packets ready to send, one frame for each call. Each call
 * picks a frame, derives its time stamp from the number of frames made so far, splits its NAL
 * units and wraps every payload with the next sequence number. The generator does no waiting of
 * its own, so the caller sets the pace.
 */
#include "tools/devsim/media_generator.h"

namespace devsim {

namespace {

constexpr uint8_t kVideoPayloadType = 96;
constexpr uint8_t kAudioPayloadType = 8;  // PCMA
constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

}  // namespace

MediaGenerator::MediaGenerator(const MediaClip* clip, const GeneratorOptions& options,
                               PacketLayout layout)
    : clip_(clip),
      options_(options),
      layout_(layout),
      sequence_(options.first_sequence),
      ssrc_(clip ? 0x56494430u : 0x41554430u) {}

Bytes MediaGenerator::wrap(const Bytes& payload, uint32_t timestamp, bool marker) {
    // Counts packets, not frames, and wraps from 65535 to 0.
    const uint16_t sequence = sequence_++;
    if (layout_ == PacketLayout::kStream) return stream_packet(sequence, timestamp, payload);
    return rtp_packet(sequence, timestamp, marker, clip_ ? kVideoPayloadType : kAudioPayloadType,
                      ssrc_, payload);
}

std::vector<Bytes> MediaGenerator::next_frame() {
    std::vector<Bytes> packets;
    if (!clip_) {
        const uint32_t timestamp = frames_made_ * kAudioFrameMs;
        packets.push_back(wrap(alaw_tone_frame(frames_made_), timestamp, true));
        ++frames_made_;
        return packets;
    }
    if (clip_->empty()) return packets;
    if (index_ >= clip_->frames().size()) {
        if (!options_.loop) return packets;
        index_ = 0;
    }
    // Comes after the wrap above, so index_ is a valid start for the search. The exchange uses up
    // the request, so it causes one jump.
    if (want_key_.exchange(false)) index_ = clip_->next_key(index_);
    const ClipFrame& frame = clip_->frames()[index_++];
    // Based on frames made, not on index_, so time keeps growing when the clip loops or jumps. At
    // 40 ms, frame 2 has 80, or 7200 at 90 kHz.
    uint32_t timestamp = frames_made_ * options_.frame_interval_ms;
    if (options_.ts_90khz) timestamp *= 90;
    ++frames_made_;
    for (size_t n = 0; n < frame.nals.size(); ++n) {
        std::vector<Bytes> parts = packetize_nal(frame.nals[n], options_.max_payload);
        for (size_t p = 0; p < parts.size(); ++p) {
            Bytes payload = std::move(parts[p]);
            // A fragment gets no start code, as it does not hold a whole unit.
            if (options_.start_codes && parts.size() == 1)
                payload.insert(payload.begin(), kStartCode, kStartCode + 4);
            const bool last = n + 1 == frame.nals.size() && p + 1 == parts.size();
            packets.push_back(wrap(payload, timestamp, last));
        }
    }
    return packets;
}

}  // namespace devsim
