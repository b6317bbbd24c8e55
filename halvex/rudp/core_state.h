// Private state of the protocol core, shared by its source files.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "halvex/rudp/core.h"

namespace halvex::rudp {

struct Core::Stream {
    // Timers hold a deadline on the tick counter while running.
    bool pacing_running = false;
    uint32_t pacing_deadline = 0;
    uint32_t probe_count = 0;
    bool retransmit_running = false;
    uint32_t retransmit_deadline = 0;

    // Sending side.
    Recovery recovery = Recovery::kNone;
    uint32_t next_sequence = 0;  // given to the next new packet
    int queue_limit = kSendQueueLimit;
    std::deque<PacketPtr> queue;  // oldest unacknowledged first; sequences consecutive
    int in_flight = 0;            // queue[0, in_flight) have been sent
    int peer_window = 1;
    int usable = 0;    // peer window - in flight, at least 0
    int sendable = 0;  // min(congestion window, usable)
    int peer_holes = 0;
    int loss_count = 0;
    int dup_acks = 0;
    uint32_t recovery_point = 0;  // last sequence in flight when recovery began
    uint32_t recovery_mark = 0;   // retransmission pointer of a fast recovery
    uint32_t recovery_epoch = 0;  // counts fast recoveries; see Packet
    bool note_pending = false;

    // Receiving side.
    uint32_t receive_base = 0;   // oldest packet the reader has not finished
    uint32_t next_expected = 0;  // first sequence not yet delivered in order
    uint32_t highest = 0;        // one past the highest filled slot
    int ack_owed = 0;            // 0 none, 1 owed (may wait or ride on data), 2 at once
    int holes = 0;
    int advertised_sent = kReceiveWindow;
    std::array<PacketPtr, kReceiveSlots> slots;

    StreamCounters counters;
};

struct Core::Connection {
    platform::net::Endpoint peer;
    uint32_t peer_first_sequence = 0;
    int congestion_window = kInitialCongestionWindow;
    int slow_start_threshold = 2;
    int ack_counter = 0;
    uint32_t rto = kInitialRtoTicks;
    int max_window = 1;
    int send_window = kMinSendWindow;
    std::array<Stream, kStreamCount> streams;
};

struct Core::Socket {
    Handle id = kNoSocket;
    PortId port = 0;
    SocketState state = SocketState::kNew;
    int error = 0;
    bool nonblocking = false;
    uint32_t options = 0;  // bit 0 address reuse, bit 1 non-blocking
    int send_queue_limit = kSendQueueLimit;

    // A listener's connections: `children` not yet taken by accept,
    // `accepted_list` taken. A child names its listener in `parent`.
    Handle parent = kNoSocket;
    bool accepted = false;
    std::vector<Handle> children;
    std::vector<Handle> accepted_list;

    uint32_t handshake_deadline = 0;
    int handshake_attempts = 0;

    // Closed by the user and still delivering what it queued.
    bool user_closed = false;
    uint32_t linger_deadline = 0;
    bool close_sent = false;

    std::unique_ptr<Connection> conn;
};

inline bool tick_reached(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

}  // namespace halvex::rudp
