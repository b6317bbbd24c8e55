// A talk target: one receiver of the microphone's sound (a device connection).
//
// The talkback calls every operation on its sender thread, under its target
// lock, and AddTarget/RemoveTarget callers under the same lock; a target is
// never used by the talkback after RemoveTarget returned.
#pragma once

#include <cstdint>

#include "platform/base/net.h"

namespace talk {

class TalkTarget {
public:
    virtual ~TalkTarget() = default;

    // Sends one encoded block as one message. Datagram targets send from
    // `datagram_socket` (the talkback's); stream targets use their own
    // socket. Errors are not reported: an unreachable target loses the block.
    virtual void Send(const platform::net::Socket& datagram_socket, const uint8_t* data,
                      uint32_t length) = 0;
    // Whether `other` names the same receiver.
    virtual bool Equals(const TalkTarget& other) const = 0;
    // Encodes `pcm_bytes` bytes of 16-bit PCM into at most `capacity` bytes;
    // returns the encoded length (0 or less: nothing to send).
    virtual int32_t Encode(const uint8_t* pcm, uint32_t pcm_bytes, uint8_t* out,
                           uint32_t capacity) = 0;
    // The codec of the encoded bytes; targets with one codec share one encode.
    virtual uint32_t CodecId() const = 0;
};

}  // namespace talk
