// What a simulated device does with the requests that arrive on an open P2P
// link, and how it talks back on that link.
//
// The P2P service of devsim makes the link (LAN request, hole punching or
// TCP simultaneous open, the punch check), echoes keep-alives and ends the
// link on a bye. Once a link is up it creates one handler for it through a
// `P2pCommandHandlerFactory` and hands it every other control packet of the
// client as a `P2pRequest`. The handler answers through the link's sink.
//
// Threads:
// - `on_command` runs on the link's reader thread, one call at a time. A slow
//   handler delays the reading of that link (keep-alives included), so long
//   work (live media, playback) belongs on threads of the handler's own.
// - Sink calls may come from any thread, concurrently: each call puts whole
//   packets on the link, never interleaved with another call's packets.
// - `on_link_closed` runs once, after the last `on_command`, when the link
//   ended for any reason (bye, peer gone, service stopping). The handler
//   stops its threads there or in its destructor, which follows.
// - The sink outlives the handler. Once the link has ended its calls send
//   nothing and return false.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "halvex/wire/media_header.h"
#include "platform/base/net.h"

namespace devsim {

enum class P2pLinkKind : uint8_t { kNone = 0, kLan = 1, kUdp = 2, kTcp = 3 };

// Which simulated device a link belongs to, and how it was made.
struct P2pLinkInfo {
    std::string serial;    // the device's identifier
    int device_index = 0;  // 0-based, when one devsim simulates several devices
    P2pLinkKind kind = P2pLinkKind::kNone;
    std::string user;  // the user name the client proved in its punch
    platform::net::Endpoint peer;
};

// One request of the client. `payload` is valid during the call only.
struct P2pRequest {
    uint8_t channel = 0;    // command channel 0-3
    uint16_t command = 0;   // command code
    uint32_t sequence = 0;  // answers repeat it
    std::span<const uint8_t> payload;
};

class P2pLinkSink {
public:
    virtual ~P2pLinkSink() = default;

    virtual const P2pLinkInfo& info() const = 0;
    // False once the link has ended.
    virtual bool is_open() const = 0;

    // One answer chunk to `request` (only its channel, command and sequence
    // are used, so a copy with an empty payload will do for a late answer):
    // a response with `status` (0 success, else the device's error code) and
    // the last-chunk flag when `last`.
    virtual bool send_answer(const P2pRequest& request, uint8_t status,
                             std::span<const uint8_t> payload, bool last = true) = 0;
    // A device event (command 100): the code, then `data`.
    virtual bool send_event(int32_t code, std::span<const uint8_t> data) = 0;
    // One media packet on media channel 0-31 (header AA 55; the length comes
    // from `data`, at most 65535 bytes).
    virtual bool send_media(uint8_t channel, halvex::wire::FramePosition position,
                            uint8_t frame_type, uint16_t sequence, uint32_t info,
                            std::span<const uint8_t> data) = 0;
    // Bytes exactly as given (hand-made packets, garbage for fault tests).
    virtual bool send_raw(std::span<const uint8_t> bytes) = 0;
};

class P2pCommandHandler {
public:
    virtual ~P2pCommandHandler() = default;

    // One request of the client, on the link's reader thread.
    virtual void on_command(const P2pRequest& request, P2pLinkSink& sink) = 0;
    // The link ended; no further `on_command` follows.
    virtual void on_link_closed() {}
};

// Makes the handler of a new link. `sink` is that link's sink.
using P2pCommandHandlerFactory =
    std::function<std::unique_ptr<P2pCommandHandler>(const P2pLinkInfo&, P2pLinkSink& sink)>;

// The default: answers every request with status 0, no payload, one chunk.
class StatusOnlyHandler final : public P2pCommandHandler {
public:
    void on_command(const P2pRequest& request, P2pLinkSink& sink) override;
};

std::unique_ptr<P2pCommandHandler> make_status_only_handler(const P2pLinkInfo& info,
                                                            P2pLinkSink& sink);

}  // namespace devsim
