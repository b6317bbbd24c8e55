// The talk target of a P2P device: the talkback hands it each captured block
// of microphone PCM; it encodes the block in the codec the device reported
// and sends it as one talk block (command 278: the codec byte, then the
// encoded sound) on command channel 0 of the device's connection.
//
// Used by the talkback's sender thread under the talkback's target lock;
// SetConnection and SetCodec come before the target is added.
#pragma once

#include <cstdint>
#include <vector>

#include "halvex/kvp2p.h"
#include "veltro/media/audio/audio_codec.h"
#include "common/talk/talk_target.h"

namespace veltro {

// The talk codecs the device object encodes: G.711 A-law and mu-law, IMA
// ADPCM.
bool IsTalkCodecSupported(uint32_t codec_id);

class P2pTalkTarget final : public talk::TalkTarget {
public:
    void SetConnection(P2pConnection* connection) { connection_ = connection; }
    P2pConnection* connection() const { return connection_; }
    // Also clears the IMA ADPCM encoder state.
    void SetCodec(uint32_t codec_id);

    // The talk block, sent once; a failed send loses the block.
    void Send(const platform::net::Socket& datagram_socket, const uint8_t* data,
              uint32_t length) override;
    // The same connection.
    bool Equals(const talk::TalkTarget& other) const override;
    // One byte per sample (2, 51), four bits per sample (53); -1 for any
    // other codec (nothing is sent).
    int32_t Encode(const uint8_t* pcm, uint32_t pcm_bytes, uint8_t* out,
                   uint32_t capacity) override;
    uint32_t CodecId() const override { return codec_id_; }

    // Blocks sent, for tests.
    uint64_t blocks_sent() const { return blocks_sent_; }

private:
    P2pConnection* connection_ = nullptr;
    uint32_t codec_id_ = 2;
    CAudioCodec encoder_;
    std::vector<int16_t> samples_;
    std::vector<uint8_t> block_;
    uint64_t blocks_sent_ = 0;
};

}  // namespace veltro
