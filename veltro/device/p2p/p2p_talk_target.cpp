/*
 * Turns a block of 16-bit PCM into talk bytes with Encode, and wraps and sends such bytes with
 * Send. SetCodec keeps the id and the encoder in step: Encode relies on both, and Send puts the id
 * in front of the sound.
 */
#include "veltro/device/p2p/p2p_talk_target.h"

#include <span>

#include "platform/base/byte_order.h"
#include "veltro/device/p2p/p2p_device.h"
#include "veltro/device/p2p/p2p_payloads.h"

namespace veltro {

bool IsTalkCodecSupported(uint32_t codec_id) {
    return codec_id == 2 || codec_id == 51 || codec_id == 53;
}

void P2pTalkTarget::SetCodec(uint32_t codec_id) {
    codec_id_ = codec_id;
    encoder_.SetCodec(codec_id);
}

void P2pTalkTarget::Send(const platform::net::Socket&, const uint8_t* data, uint32_t length) {
    if (connection_ == nullptr || data == nullptr || length == 0) return;
    block_ = EncodeTalkBlock(static_cast<uint8_t>(codec_id_), std::span(data, length));
    // Only a positive result counts as sent; zero or a negative value leaves the counter alone.
    if (KVP2pConnSendCommand(connection_, KVP2P_COMMAND_CHANNEL, kCmdTalkBlock, block_.data(),
                             static_cast<unsigned int>(block_.size())) > 0) {
        ++blocks_sent_;
    }
}

bool P2pTalkTarget::Equals(const talk::TalkTarget& other) const {
    const auto* p2p = dynamic_cast<const P2pTalkTarget*>(&other);
    return p2p != nullptr && p2p->connection_ == connection_;
}

int32_t P2pTalkTarget::Encode(const uint8_t* pcm, uint32_t pcm_bytes, uint8_t* out,
                              uint32_t capacity) {
    if (!IsTalkCodecSupported(codec_id_) || pcm == nullptr || out == nullptr) return -1;
    // The capture block is bytes; the encoder takes aligned samples.
    const uint32_t count = pcm_bytes / 2;
    // The halved count drops an odd last byte: 641 bytes give 320 samples, and the encoder is told
    // 640 bytes.
    samples_.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        samples_[i] = static_cast<int16_t>(platform::load_le16(pcm + 2 * i));
    const int32_t n = encoder_.EncodeForDirectTalk(samples_.data(), count * 2, out, capacity);
    // An empty result is reported as -1 too, so a return of 0 never occurs.
    return n > 0 ? n : -1;
}

}  // namespace veltro
