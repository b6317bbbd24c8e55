// The talk target of a CTP connection: G.711 A-law (codec 2), one byte per
// 16-bit sample, sent as a "playaudio" message in one gathered send.
//
// A connection that the device opened towards us (attached) talks on its
// alarm socket (a stream target); any other connection sends datagrams to the
// device's address and port. Two targets are equal when codec, kind and the
// socket (stream) or the address (datagram) are the same.
//
// The connection points its target before adding it to the talkback and may
// point it again at any time; the target only borrows the socket, which its
// connection keeps open until it has removed the target.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/base/net.h"
#include "common/talk/talk_target.h"
#include "zandor/common_names.h"

namespace zandor {

// A stream send that has begun is finished within this time, so that a stalled
// device cannot hold the sender (and with it every other target) for long.
inline constexpr uint32_t kTalkStreamSendLimitMs = 1000;

class CtpTalkTarget final : public TalkTarget {
public:
    enum class Kind { kDatagram = 0, kStream = 1 };

    struct Address {
        Kind kind = Kind::kDatagram;
        int fd = -1;                   // stream
        platform::net::Endpoint peer;  // datagram
        friend bool operator==(const Address&, const Address&) = default;
    };

    static constexpr uint32_t kCodecId = 2;

    CtpTalkTarget() = default;
    CtpTalkTarget(const CtpTalkTarget&) = delete;
    CtpTalkTarget& operator=(const CtpTalkTarget&) = delete;

    void PointAtStream(int fd);
    void PointAtPeer(platform::net::Endpoint peer);
    Address address() const;

    void Send(const platform::net::Socket& datagram_socket, const uint8_t* data,
              uint32_t length) override;
    bool Equals(const TalkTarget& other) const override;
    int32_t Encode(const uint8_t* pcm, uint32_t pcm_bytes, uint8_t* out,
                   uint32_t capacity) override;
    uint32_t CodecId() const override { return kCodecId; }

    // Blocks that could not be sent whole (counted, never reported).
    uint64_t lost_blocks() const;

private:
    void SendStream(int fd, const char* header, size_t header_bytes, const uint8_t* data,
                    uint32_t length);

    mutable std::mutex mutex_;
    Address address_;
    uint64_t lost_ = 0;
};

}  // namespace zandor
