/*
 * Runs one link. A reader thread moves bytes from the transport into the framer, takes packets out
 * and hands requests to the command handler, which answers through the send functions here. Those
 * build a header and pass it with the data to send_pieces, where one mutex keeps packets from
 * different threads apart. A failed send or the end of the read loop clears open_, and from then
 * on sends return false. Nothing is read before start, and stop, which the destructor also runs,
 * joins the reader before the handler and the transport go.
 */
#include "tools/devsim/p2p_link.h"

#include "halvex/wire/link_packets.h"
#include "platform/base/byte_order.h"
#include "platform/base/thread_start.h"

namespace devsim {

namespace wire = halvex::wire;
using halvex::conn::ConstBytes;

namespace {
constexpr uint32_t kWaitMs = 100;
// The media header takes its length as 16 bits, so a size of 65536 would be cast to 0.
constexpr size_t kMaxMediaData = 0xFFFF;
}  // namespace

P2pLink::P2pLink(std::unique_ptr<halvex::conn::LinkTransport> transport, P2pLinkInfo info,
                 P2pCommandHandlerFactory factory, Prove prove)
    : transport_(std::move(transport)),
      info_(std::move(info)),
      factory_(std::move(factory)),
      prove_(std::move(prove)) {}

P2pLink::~P2pLink() {
    stop();
}

void P2pLink::start() {
    // The handler is made before the thread starts, so the reader sees it without a lock. With a
    // proof still to come, on_control makes it instead.
    if (!prove_ && factory_) handler_ = factory_(info_, *this);
    // Refused a thread, the link is never read: the client's end times out.
    (void)platform::TryStartThread(reader_, [this] { read_loop(); });
}

void P2pLink::stop() {
    // The reader looks at stop_ between waits of at most 100 ms, so the join is short unless a
    // call is running. The transport goes last, so that a send during the handler's destruction
    // still finds it.
    stop_.store(true);
    if (reader_.joinable()) reader_.join();
    handler_.reset();
    std::lock_guard lock(send_mutex_);
    if (transport_) {
        transport_->close();
        transport_.reset();
    }
}

bool P2pLink::send_pieces(std::span<const ConstBytes> pieces) {
    std::lock_guard lock(send_mutex_);
    // stop resets the transport under this same mutex, so a send that comes later returns false
    // here instead of using a null pointer.
    if (!open_.load() || !transport_) return false;
    if (transport_->send(pieces) != 0) {
        open_.store(false);
        return false;
    }
    return true;
}

bool P2pLink::send_answer(const P2pRequest& request, uint8_t status,
                          std::span<const uint8_t> payload, bool last) {
    wire::ControlHeader h;
    // The mask keeps a large channel number out of the flag bits. An answer in several packets
    // passes `last` as false until its final one.
    h.flags = static_cast<uint8_t>((request.channel & wire::control_flag::kChannelMask) |
                                   wire::control_flag::kResponse |
                                   (last ? wire::control_flag::kClientOrLast : 0) |
                                   (uint8_t{1} << wire::control_flag::kClassShift));
    h.status = status;
    h.command = request.command;
    h.sequence = request.sequence;
    h.length = static_cast<uint32_t>(payload.size());
    const auto header = wire::encode_control_header(h);
    const ConstBytes pieces[] = {header, payload};
    return send_pieces(pieces);
}

bool P2pLink::send_event(int32_t code, std::span<const uint8_t> data) {
    // The length counts the four code bytes in front of the data: 10 bytes of data give 14.
    wire::ControlHeader h =
        wire::make_request_header(wire::PacketClass::kClient, wire::command::kDeviceEvent, 0,
                                  static_cast<uint32_t>(data.size() + 4));
    // In an answer this bit marks the last packet, in a request the client's side. An event comes
    // from the device, so it is cleared.
    h.flags &= static_cast<uint8_t>(~wire::control_flag::kClientOrLast);
    const auto header = wire::encode_control_header(h);
    uint8_t code_bytes[4];
    platform::store_le32(code_bytes, static_cast<uint32_t>(code));
    const ConstBytes pieces[] = {header, code_bytes, data};
    return send_pieces(pieces);
}

bool P2pLink::send_media(uint8_t channel, wire::FramePosition position, uint8_t frame_type,
                         uint16_t sequence, uint32_t info, std::span<const uint8_t> data) {
    if (data.size() > kMaxMediaData) return false;
    const auto header = wire::encode_media_header(wire::make_media_header(
        channel, position, frame_type, sequence, static_cast<uint16_t>(data.size()), info));
    const ConstBytes pieces[] = {header, data};
    return send_pieces(pieces);
}

bool P2pLink::send_raw(std::span<const uint8_t> bytes) {
    const ConstBytes pieces[] = {bytes};
    return send_pieces(pieces);
}

bool P2pLink::on_control(const wire::FramedPacket& packet) {
    const wire::ControlHeader& h = packet.control;
    if (prove_) {
        // The first packet of an unproved link must be the client's punch.
        const PunchReply reply = prove_(packet.bytes);
        // The proof is asked for once. Its packets go out even when it refuses, so the client
        // learns the status, and before the handler exists, so nothing of the handler's can
        // precede them.
        prove_ = {};
        for (const auto& p : reply.packets)
            send_raw(p);
        if (!reply.accepted) return false;
        if (factory_) handler_ = factory_(info_, *this);
        return true;
    }
    switch (h.command) {
        case wire::command::kKeepAlive: {
            const auto echo = wire::encode_keep_alive();
            send_raw(echo);
            return true;
        }
        case wire::command::kBye:
            return false;
        case wire::command::kPunch:
            return true;  // a late copy of the set-up
        default:
            break;
    }
    // on_command runs on the reader thread, so keep-alives are not echoed until it returns.
    if (handler_ && !h.is_response()) {
        const P2pRequest request{h.channel(), h.command, h.sequence, packet.payload};
        handler_->on_command(request, *this);
    }
    return true;
}

void P2pLink::read_loop() {
    bool running = true;
    while (running && !stop_.load() && open_.load()) {
        // One receive can bring several packets. The framer is emptied before the next wait, or a
        // complete packet would lie there until more bytes came.
        wire::FramedPacket packet;
        const auto status = framer_.next(packet);
        if (status == wire::StreamFramer::Status::kFramingError) break;
        if (status == wire::StreamFramer::Status::kPacket) {
            if (packet.kind == wire::PacketKind::kControl) running = on_control(packet);
            continue;
        }
        // The transport is used without the send mutex, because stop resets it only after joining
        // this thread.
        const int ready = transport_->wait_readable(kWaitMs);
        if (ready < 0) break;
        if (ready == 0) continue;
        const auto room = framer_.free_space();
        // A full buffer that holds no complete packet can never make progress, so the link ends.
        if (room.empty()) break;
        const int n = transport_->receive(room);
        if (n == halvex::conn::LinkTransport::kWouldBlock) continue;
        if (n <= 0) break;
        framer_.commit(static_cast<size_t>(n));
    }
    // open_ is cleared first, so sends made while the handler closes return false. finished_ comes
    // last: whoever sees it set knows that on_link_closed has returned.
    open_.store(false);
    if (handler_) handler_->on_link_closed();
    finished_.store(true);
}

}  // namespace devsim
