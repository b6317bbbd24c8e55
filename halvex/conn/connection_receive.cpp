// The receive thread: reads the link, splits the stream into packets, keeps
// the link alive and hands each packet to its channel or to the event
// callback.
#include "halvex/conn/connection.h"
#include "halvex/wire/link_packets.h"

namespace halvex::conn {

// Each round sends a keep-alive if one is due, dispatches the packets already buffered, then waits
// one step for more bytes. Each exit other than a stop request goes with an ended link, so readers
// of empty queues are not left waiting.
void Connection::receive_loop(uint32_t started_ms) {
    using Status = wire::StreamFramer::Status;
    const auto keep_alive_packet = wire::encode_keep_alive();
    KeepAlive keep_alive(started_ms, options_.keep_alive_interval_ms, options_.link_loss_ms);
    while (!stop_.load(std::memory_order_acquire) && error_word() == KVP2P_LINK_UP) {
        receive_rounds_.fetch_add(1, std::memory_order_relaxed);
        const uint32_t now = clock_.now_ms();
        // The comparison is strict: with the default interval and a start at 0, the first
        // keep-alive is due at 25001, not at 25000.
        if (keep_alive.due(now)) {
            const ConstBytes piece(keep_alive_packet);
            if (send_whole({&piece, 1}) != 0) {
                end_link(KVP2P_LINK_FAILED);
                break;
            }
            keep_alive.sent(now);
            keep_alives_sent_.fetch_add(1, std::memory_order_relaxed);
        }

        wire::FramedPacket packet;
        Status status;
        // One read can bring several packets, and the wait below reports only bytes still in the
        // link, so everything complete in the framer must be handed out before waiting.
        while ((status = framer_.next(packet)) == Status::kPacket) {
            dispatch(packet, keep_alive);
        }
        bytes_skipped_.store(framer_.skipped_bytes(), std::memory_order_relaxed);
        if (status == Status::kFramingError) {
            // A length no buffer can hold: the stream is out of step for good.
            end_link(KVP2P_LINK_FAILED);
            break;
        }

        const auto space = framer_.free_space();
        // The buffer is full and still holds no complete packet, so no further read could make
        // progress.
        if (space.empty()) {
            end_link(KVP2P_LINK_FAILED);
            break;
        }
        const int ready = transport_->wait_readable(options_.wait_step_ms);
        if (ready < 0) {
            end_link(KVP2P_LINK_FAILED);
            break;
        }
        if (ready == 0) {
            // Silence after a keep-alive: the link is gone. Whatever partial
            // packet the buffer holds is never dispatched.
            if (keep_alive.lost(clock_.now_ms())) {
                end_link(KVP2P_LINK_FAILED);
                break;
            }
            continue;
        }
        const int received = transport_->receive(space);
        // The link looked readable but gave nothing; the silence is not restarted, as no byte
        // came.
        if (received == LinkTransport::kWouldBlock) continue;
        // Zero bytes means the peer closed its side, which gets its own error word, apart from a
        // failure.
        if (received == 0) {
            end_link(KVP2P_LINK_CLOSED_BY_PEER);
            break;
        }
        if (received < 0) {
            end_link(KVP2P_LINK_FAILED);
            break;
        }
        framer_.commit(static_cast<size_t>(received));
        // Any bytes restart the silence, even part of a packet, but only the peer's keep-alive
        // clears the pending state.
        keep_alive.bytes_received(clock_.now_ms());
    }
}

void Connection::dispatch(const wire::FramedPacket& packet, KeepAlive& keep_alive) {
    if (packet.kind == wire::PacketKind::kMedia) {
        dispatch_media(packet);
    } else {
        dispatch_control(packet, keep_alive);
    }
}

void Connection::dispatch_control(const wire::FramedPacket& packet, KeepAlive& keep_alive) {
    const wire::ControlHeader& header = packet.control;
    // The peer's keep-alive ends here: it is not answered and reaches no channel. Clearing the
    // pending state turns the loss test off until the next one is sent.
    if (header.command == wire::command::kKeepAlive) {
        keep_alive.answered();
        return;
    }
    if (header.command == wire::command::kDeviceEvent) {
        KVP2pEventCallback callback;
        void* user;
        {
            // Callback and user pointer are copied as a pair, so a change from another thread
            // cannot mix old and new. The lock is dropped before the call, so the callback can
            // take it again.
            std::lock_guard lock(callback_mutex_);
            callback = callback_;
            user = callback_user_;
        }
        if (callback != nullptr) {
            const auto event = wire::decode_device_event(packet.payload);
            if (!event) {
                events_dropped_.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            // Runs on the receive thread: until it returns, no packet is read and no keep-alive is
            // sent.
            callback(event->code, event->data.data(), static_cast<int>(event->data.size()), user);
            return;
        }
        // Without a callback the event waits on its channel like an answer.
        // It keeps its command code there, so no request takes it for its
        // answer.
    }
    const uint8_t channel = header.channel();
    // The channel number comes from the device, so it is checked against the slot count before it
    // is used as an index.
    const auto queue = channel < kCommandChannels ? command_queue(channel) : nullptr;
    if (!queue) {
        packets_dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const RecordHeader record =
        record_of({header.sequence, header.command, header.status, header.is_last_chunk()});
    // This can wait for room in a full command channel, and the receive thread does nothing else
    // meanwhile.
    if (queue->begin_entry(record) != wire::WriteStatus::kOk) {
        packets_dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (queue->append(packet.payload) != wire::WriteStatus::kOk) {
        // Withdraws the entry just begun, so no reader sees a header without its body and the next
        // packet starts afresh.
        queue->abort();
        packets_dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    queue->commit();
}

void Connection::dispatch_media(const wire::FramedPacket& packet) {
    const uint8_t channel = packet.media.channel();
    const auto media = channel < kMediaChannels ? media_channel(channel) : nullptr;
    // An unknown or closed channel and a packet the channel refuses count alike; other outcomes
    // are not counted.
    if (!media || media->on_packet(packet.media, packet.payload) == wire::PacketOutcome::kDropped) {
        packets_dropped_.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace halvex::conn
