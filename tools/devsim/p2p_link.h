// One open P2P link of a simulated device: its reader thread (keep-alive
// echo, bye, requests to the command handler) and its sink.
//
// A link made by plain-UDP punching or by simultaneous open has been proved
// already; one that came in by reliable UDP from an address that did not
// punch first must carry the client's punch packet before anything else
// (`Prove`).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "halvex/conn/link_transport.h"
#include "halvex/wire/stream_framer.h"
#include "tools/devsim/p2p_command_handler.h"
#include "tools/devsim/p2p_punch.h"

namespace devsim {

class P2pLink final : public P2pLinkSink {
public:
    // Checks the first packet of an unproved link; returns the answer to
    // send (nothing: drop the link silently) and whether it accepts.
    using Prove = std::function<PunchReply(std::span<const uint8_t> punch_packet)>;

    P2pLink(std::unique_ptr<halvex::conn::LinkTransport> transport, P2pLinkInfo info,
            P2pCommandHandlerFactory factory, Prove prove = {});
    ~P2pLink() override;
    P2pLink(const P2pLink&) = delete;
    P2pLink& operator=(const P2pLink&) = delete;

    void start();
    // Ends the link and joins the reader (never from the handler's calls).
    void stop();
    bool finished() const { return finished_.load(); }

    // P2pLinkSink
    const P2pLinkInfo& info() const override { return info_; }
    bool is_open() const override { return open_.load(); }
    bool send_answer(const P2pRequest& request, uint8_t status, std::span<const uint8_t> payload,
                     bool last) override;
    bool send_event(int32_t code, std::span<const uint8_t> data) override;
    bool send_media(uint8_t channel, halvex::wire::FramePosition position, uint8_t frame_type,
                    uint16_t sequence, uint32_t info, std::span<const uint8_t> data) override;
    bool send_raw(std::span<const uint8_t> bytes) override;

private:
    bool send_pieces(std::span<const halvex::conn::ConstBytes> pieces);
    void read_loop();
    // False when the link must end.
    bool on_control(const halvex::wire::FramedPacket& packet);

    std::unique_ptr<halvex::conn::LinkTransport> transport_;
    P2pLinkInfo info_;
    P2pCommandHandlerFactory factory_;
    Prove prove_;

    std::mutex send_mutex_;
    std::atomic<bool> open_{true};
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    halvex::wire::StreamFramer framer_;
    std::thread reader_;
    // Last, so that it goes before the sink it talks to.
    std::unique_ptr<P2pCommandHandler> handler_;
};

}  // namespace devsim
