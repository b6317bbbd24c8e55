// Streams: queueing and reading data, the receive window, acknowledgements,
// retransmission, fast recovery and the congestion window.
#include <algorithm>
#include <cstring>

#include "halvex/rudp/core_state.h"
#include "halvex/rudp/sequence.h"
#include "platform/base/debug.h"

namespace halvex::rudp {

// ---------------------------------------------------------------------------
// API side

int Core::send(Handle h, int stream, std::span<const ConstBuffer> buffers, size_t* offset,
               bool ignore_limit) {
    // Checks run before anything is queued, so a failing call leaves the offset as it was. An
    // offset at or past the total is success even on a socket with an error. The queue limit is
    // tested here even with ignore_limit; that flag only lets a call that got in run past the
    // limit.
    Socket* s = find(h);
    if (s == nullptr) return kErrNotSocket;
    if (stream < 0 || stream >= kStreamCount || offset == nullptr) return kErrBadArgument;
    size_t total = 0;
    for (const ConstBuffer& b : buffers) {
        if (b.data == nullptr && b.length != 0) return kErrBadArgument;
        total += b.length;
    }
    if (*offset >= total) return kOk;
    if (s->error != 0) return -s->error;
    if (s->state != SocketState::kEstablished || !s->conn) return kErrNotConnected;
    Stream& st = s->conn->streams[stream];
    if (static_cast<int>(st.queue.size()) >= st.queue_limit) return kErrWouldBlock;

    // Small sends go in whole so that a message is never split by another
    // sender's; big ones as far as the queue has room.
    const bool take_all = ignore_limit || (*offset == 0 && total <= kAtomicSendBytes);
    // Turn the overall offset into a buffer and a place inside it. With two buffers of 1000 bytes
    // and an offset of 1500, the loop ends at the second buffer with 500 left to skip.
    size_t skip = *offset;
    size_t buffer_index = 0;
    while (buffer_index < buffers.size() && skip >= buffers[buffer_index].length) {
        skip -= buffers[buffer_index].length;
        ++buffer_index;
    }
    size_t in_buffer = skip;
    while (buffer_index < buffers.size()) {
        const ConstBuffer& b = buffers[buffer_index];
        if (in_buffer >= b.length) {
            ++buffer_index;
            in_buffer = 0;
            continue;
        }
        Packet* last = nullptr;
        // Only a packet beyond in_flight may grow. One already sent may have to be repeated under
        // the same sequence, so its bytes must stay as the peer may have received them.
        if (static_cast<int>(st.queue.size()) > st.in_flight &&
            st.queue.back()->payload_length < kMaxPayload) {
            last = st.queue.back().get();  // not sent yet and has room
        }
        if (last == nullptr) {
            if (!take_all && static_cast<int>(st.queue.size()) >= st.queue_limit) break;
            PacketPtr p = pool_.take();
            // Sequences are given out in queue order without gaps; process_ack and
            // retransmit_next_lost turn a sequence difference straight into a queue index.
            p->sequence = st.next_sequence++;
            st.queue.push_back(std::move(p));
            last = st.queue.back().get();
        }
        // 3000 bytes sent into an empty queue become packets of 1436, 1436 and 128 bytes, and the
        // next send tops up the last one if it has not gone out yet.
        const size_t n = std::min(kMaxPayload - last->payload_length, b.length - in_buffer);
        std::memcpy(last->payload() + last->payload_length,
                    static_cast<const uint8_t*>(b.data) + in_buffer, n);
        last->payload_length = static_cast<uint16_t>(last->payload_length + n);
        in_buffer += n;
        *offset += n;
    }
    // One pending note per stream is enough, as the send step it leads to looks at the whole
    // queue. note() clears the flag, so a later send posts again.
    if (!st.note_pending) {
        st.note_pending = true;
        out_.post_note(h, stream);
    }
    // When the queue filled up part way, the offset tells how much was taken, and the caller can
    // repeat the call with the same buffers and that offset.
    return *offset == total ? kOk : kErrWouldBlock;
}

// Serves the lowest-numbered stream that has data in order and never mixes two streams in one
// call. Data that arrived before the peer closed is still handed out; after it, 0 marks the end.
int Core::receive(Handle h, int* stream, void* buffer, size_t length) {
    Socket* s = find(h);
    if (s == nullptr) return kErrNotSocket;
    if (buffer == nullptr || length == 0) return kErrBadArgument;
    if (s->error != 0 && s->error != kSocketErrorClosed) return -s->error;
    if ((s->state != SocketState::kEstablished && s->state != SocketState::kPeerClosed) ||
        !s->conn) {
        return kErrNotConnected;
    }
    length = std::min<size_t>(length, INT32_MAX);
    for (int i = 0; i < kStreamCount; ++i) {
        Stream& st = s->conn->streams[i];
        if (st.receive_base == st.next_expected) continue;
        auto* out = static_cast<uint8_t*>(buffer);
        size_t copied = 0;
        // Slots from receive_base up to next_expected are filled, so no null check is needed. With
        // packets of 100 and 50 bytes and room for 120, the first is freed and the second stays
        // with read_position 20, still taking up a place in the window.
        while (copied < length && st.receive_base != st.next_expected) {
            PacketPtr& slot = st.slots[st.receive_base % kReceiveSlots];
            const size_t n =
                std::min<size_t>(slot->payload_length - slot->read_position, length - copied);
            std::memcpy(out + copied, slot->payload() + slot->read_position, n);
            copied += n;
            slot->read_position = static_cast<uint16_t>(slot->read_position + n);
            if (slot->read_position >= slot->payload_length) {
                // receive_data takes a filled slot for a packet it already holds, so the slot has
                // to be emptied before its index comes round again.
                recycle(std::move(slot));
                ++st.receive_base;
            }
        }
        if (stream != nullptr) *stream = i;
        after_read(*s, i);
        return static_cast<int>(copied);
    }
    return s->state == SocketState::kPeerClosed ? 0 : kErrWouldBlock;
}

// Compares with the window last put on the wire, not with the one before this read. The
// acknowledgement goes out through a note, since send_step is what looks at ack_owed.
void Core::after_read(Socket& s, int stream) {
    Stream& st = s.conn->streams[stream];
    // A sender that saw a closed window waits for this update.
    if (st.advertised_sent == 0 && advertised_window(st) > 0) {
        st.ack_owed = 2;
        if (!st.note_pending) {
            st.note_pending = true;
            out_.post_note(s.id, stream);
        }
    }
}

int Core::readiness(Handle h, int stream) const {
    Socket* s = find(h);
    if (s == nullptr) return kErrNotSocket;
    if (stream < kAnyStream || stream >= kStreamCount) return kErrBadArgument;
    if (s->error == kSocketErrorReset || s->error == kSocketErrorTimedOut) return -s->error;
    int mask = 0;
    if (s->state == SocketState::kListening) {
        for (Handle child_id : s->children) {
            // A child counts once its hand-shake is done, even if its peer has closed since;
            // accept still has something to hand over.
            const Socket* c = find_any(child_id);
            if (c != nullptr &&
                (c->state == SocketState::kEstablished || c->state == SocketState::kPeerClosed)) {
                mask |= kReadable;
                break;
            }
        }
        return mask;
    }
    // Both bits are set so that a waiting caller wakes up and learns of the close from the call
    // itself: receive gives the remaining data or 0, send an error.
    if (s->state == SocketState::kPeerClosed) mask |= kReadable | kWritable;
    if (!s->conn) return mask;
    for (int i = 0; i < kStreamCount; ++i) {
        if (stream != kAnyStream && stream != i) continue;
        const Stream& st = s->conn->streams[i];
        if (st.receive_base != st.next_expected) mask |= kReadable;
        if (s->state == SocketState::kEstablished &&
            static_cast<int>(st.queue.size()) < st.queue_limit) {
            mask |= kWritable;
        }
    }
    return mask;
}

// ---------------------------------------------------------------------------
// Notes

void Core::note(Handle h, int stream) {
    Socket* s = find_any(h);
    if (s == nullptr || stream < 0 || stream >= kStreamCount || !s->conn) return;
    Stream& st = s->conn->streams[stream];
    // Clear the flag before sending: send_step chains through queue_note, which does nothing while
    // the flag is set. From the third duplicate acknowledgement on, process_ack decides what is
    // sent.
    st.note_pending = false;
    if (s->state == SocketState::kEstablished && st.dup_acks < 3) {
        send_step(*s, stream, SendMode::kNormal);
    }
    run_notes();
}

// Shares note_pending with the notes posted by send and after_read, so a stream that already waits
// for one kind does not also queue the other.
void Core::queue_note(Socket& s, int stream) {
    Stream& st = s.conn->streams[stream];
    if (st.note_pending) return;
    st.note_pending = true;
    notes_.push_back({s.id, stream});
}

// A send step sends at most one new packet and queues another note if more may go. Taking notes
// from the front thus lets streams and sockets take turns. Sockets are looked up by id again
// because one may have gone since its note was queued.
void Core::run_notes() {
    while (!notes_.empty()) {
        const Note n = notes_.front();
        notes_.pop_front();
        Socket* s = find_any(n.socket);
        if (s == nullptr || !s->conn) continue;
        s->conn->streams[n.stream].note_pending = false;
        if (s->state == SocketState::kEstablished) send_step(*s, n.stream, SendMode::kNormal);
    }
}

// ---------------------------------------------------------------------------
// Sending

int Core::advertised_window(const Stream& st) const {
    // Packets held beyond a hole are not deducted, as they lie inside the window already. With
    // base 10 and next_expected 13 the result is kReceiveWindow - 3; counted from 13 it ends at
    // base + kReceiveWindow, the same limit receive_data applies.
    const uint32_t used = seq_distance(st.receive_base, st.next_expected);
    return used >= static_cast<uint32_t>(kReceiveWindow) ? 0
                                                         : kReceiveWindow - static_cast<int>(used);
}

// A bare header. It names next_sequence without using it up, so it takes no place in the queue, is
// not repeated, and leaves the peer's count of data untouched.
void Core::send_ack(Socket& s, int stream) {
    Stream& st = s.conn->streams[stream];
    PacketHeader h;
    h.control = data_control(st.holes);
    h.window = static_cast<uint8_t>(advertised_window(st));
    h.stream = static_cast<uint8_t>(stream);
    h.sequence = st.next_sequence;
    h.ack = st.next_expected;
    std::array<uint8_t, kHeaderSize> bytes;
    encode_header(h, bytes);
    st.ack_owed = 0;
    st.advertised_sent = h.window;
    ++st.counters.acks_sent;
    out_.transmit(s.port, s.conn->peer, bytes);
}

void Core::transmit_packet(Socket& s, int stream, Packet& p) {
    Connection& c = *s.conn;
    Stream& st = c.streams[stream];
    // A running timer is left alone, as it belongs to an older packet. The backoff index is the
    // number of earlier sends: 0 for a first send, 2 for the third, held at 7 from there on.
    if (!st.retransmit_running) {
        st.retransmit_running = true;
        st.retransmit_deadline = tick_ + kBackoff[std::min<uint32_t>(p.transmissions, 7)] * c.rto;
    }
    if (p.transmissions == 0) {
        ++st.counters.packets_sent;
    } else {
        ++st.counters.retransmissions;
    }
    ++p.transmissions;
    // Overwritten on a repeat, which is why process_ack takes no time sample from a packet sent
    // more than once.
    p.send_tick = tick_;
    PacketHeader h;
    // Data always carries the acknowledgement: it is valid once established,
    // and it lets a peer that missed our final hand-shake acknowledgement
    // take its connection as established.
    h.control = data_control(st.holes);
    h.window = static_cast<uint8_t>(advertised_window(st));
    h.stream = static_cast<uint8_t>(stream);
    h.sequence = p.sequence;
    h.ack = st.next_expected;
    // The header is written anew into the packet on each send, so a repeat carries the current
    // acknowledgement, window and holes; only its sequence and payload stay the same.
    encode_header(h, std::span<uint8_t, kHeaderSize>(p.bytes.data(), kHeaderSize));
    st.ack_owed = 0;
    st.advertised_sent = h.window;
    out_.transmit(s.port, c.peer, {p.bytes.data(), p.datagram_length()});
}

void Core::update_sendable(const Connection& c, Stream& st) {
    // The peer may shrink its window below what is already out: a window of 2 with 5 in flight
    // gives 0, not -3. send_step reads the stored results, so refresh them after in_flight or
    // peer_window changes.
    st.usable = std::max(st.peer_window - st.in_flight, 0);
    st.sendable = std::min(c.congestion_window, st.usable);
}

// Mirrors the tests send_step makes in normal mode. If it were looser, notes would be queued that
// send nothing.
bool Core::can_send_more(const Socket& s, int stream) const {
    const Connection& c = *s.conn;
    const Stream& st = c.streams[stream];
    return static_cast<int>(st.queue.size()) > st.in_flight && st.recovery == Recovery::kNone &&
           st.peer_window > 0 && st.sendable > 0 && st.in_flight < c.send_window;
}

// Sends an owed acknowledgement, then at most one new packet. Normal mode obeys recovery and all
// windows, kOneWithoutChaining looks only at the peer's window, and kForced passes even a closed
// one. kRetransmitOldest repeats the front packet and needs no separate acknowledgement, since
// data carries it.
void Core::send_step(Socket& s, int stream, SendMode mode) {
    if (s.state != SocketState::kEstablished || !s.conn) return;
    Connection& c = *s.conn;
    Stream& st = c.streams[stream];
    if (mode == SendMode::kRetransmitOldest) {
        if (st.in_flight > 0) transmit_packet(s, stream, *st.queue.front());
        return;
    }
    const bool unsent = static_cast<int>(st.queue.size()) > st.in_flight;
    // Acknowledgements go out in recovery too: the other direction must not
    // stall because this one lost a packet.
    if (st.ack_owed == 2 || (st.ack_owed == 1 && (!unsent || st.recovery != Recovery::kNone))) {
        send_ack(s, stream);
    }
    if (mode == SendMode::kNormal && st.recovery != Recovery::kNone) return;
    if (!unsent) return;
    if (st.peer_window == 0 && mode != SendMode::kForced) {
        // Probe the closed window later.
        if (!st.pacing_running) {
            // When the deadline passes, stream_timers sends the next real packet in forced mode as
            // the probe. probe_count stretches the wait from one probe to the next, until
            // process_ack sees an open window and resets it.
            st.pacing_running = true;
            st.pacing_deadline = tick_ + kBackoff[std::min<uint32_t>(st.probe_count, 7)] * c.rto;
            ++st.probe_count;
        }
        return;
    }
    bool allowed = false;
    switch (mode) {
        case SendMode::kForced:
            allowed = true;
            break;
        case SendMode::kOneWithoutChaining:
            allowed = st.usable > 0;
            break;
        default:
            allowed = st.sendable > 0 && st.in_flight < c.send_window;
            break;
    }
    if (!allowed) return;
    // queue[in_flight] is the first unsent packet. Count it and refresh the limits before
    // can_send_more reads them, or the chain would run one packet too far.
    Packet& p = *st.queue[st.in_flight];
    ++st.in_flight;
    update_sendable(c, st);
    transmit_packet(s, stream, p);
    if (mode != SendMode::kOneWithoutChaining && can_send_more(s, stream)) queue_note(s, stream);
}

// ---------------------------------------------------------------------------
// Receiving

void Core::count_holes(Stream& st) {
    int holes = 0;
    for (uint32_t seq = st.next_expected; seq_before(seq, st.highest) && holes < kMaxHoles; ++seq) {
        if (!st.slots[seq % kReceiveSlots]) ++holes;
    }
    st.holes = holes;
}

void Core::receive_data(Socket& s, int stream, const PacketHeader& h, PacketPtr packet,
                        size_t length) {
    Stream& st = s.conn->streams[stream];
    const uint32_t seq = h.sequence;
    const uint32_t offset = seq_distance(st.receive_base, seq);
    // Before the base (the distance wraps to a huge number), beyond the
    // window, already delivered or already held: drop, and tell the sender
    // where we are at once.
    if (offset >= static_cast<uint32_t>(kReceiveWindow) || seq_before(seq, st.next_expected) ||
        st.slots[seq % kReceiveSlots]) {
        ++st.counters.duplicates_dropped;
        recycle(std::move(packet));
        send_ack(s, stream);
        return;
    }
    packet->sequence = seq;
    // The length covers the header too, so the caller must pass at least kHeaderSize; a smaller
    // value would wrap.
    packet->payload_length = static_cast<uint16_t>(length - kHeaderSize);
    packet->read_position = 0;
    st.slots[seq % kReceiveSlots] = std::move(packet);
    if (seq_after(seq + 1, st.highest)) st.highest = seq + 1;
    if (seq == st.next_expected) {
        // Delivers the new packet and those held behind it. With 12 expected and 14 held, the
        // arrival of 12 moves next_expected to 13, and 13 then moves it to 15. The distance test
        // ends the walk at the window's edge, where the modulo could lead back to slots still
        // unread.
        while (st.slots[st.next_expected % kReceiveSlots] &&
               seq_distance(st.receive_base, st.next_expected) <
                   static_cast<uint32_t>(kReceiveWindow)) {
            ++st.next_expected;
        }
        if (st.ack_owed == 0) st.ack_owed = 1;
        out_.wake(s.id);
    }
    if (seq_before(st.highest, st.next_expected)) st.highest = st.next_expected;
    count_holes(st);
    if (s.user_closed) {
        // Nobody reads any more: take delivered data off the window.
        while (st.receive_base != st.next_expected) {
            recycle(std::move(st.slots[st.receive_base % kReceiveSlots]));
            ++st.receive_base;
        }
    }
    // While a hole remains, the acknowledgement repeats the same sequence. The peer counts these
    // repeats, and the third starts its fast recovery.
    if (st.holes > 0) send_ack(s, stream);
}

// ---------------------------------------------------------------------------
// Acknowledgements and congestion

void Core::window_growth(Connection& c) {
    if (c.congestion_window < c.slow_start_threshold) {
        ++c.congestion_window;
    } else if (++c.ack_counter >= c.congestion_window) {
        ++c.congestion_window;
        c.ack_counter = 0;
    }
    c.congestion_window = std::max(1, std::min(c.congestion_window, c.max_window));
    c.send_window = std::min(c.send_window + 1, c.max_window);
}

void Core::loss_step(Connection& c, LossKind kind) {
    // Both streams share one congestion window, so the load is their sum. With 6 and 4 in flight
    // and a window of 8, the threshold becomes 4; a time-out then leaves a window of 1, a fast
    // recovery 7.
    const int in_flight = c.streams[0].in_flight + c.streams[1].in_flight;
    c.slow_start_threshold = std::max(std::min(in_flight, c.congestion_window) / 2, 2);
    switch (kind) {
        case LossKind::kTimeout:
            c.congestion_window = 1;
            c.send_window /= 2;
            break;
        case LossKind::kSingle:
            c.congestion_window = c.slow_start_threshold + 3;
            c.send_window -= c.send_window / 4;
            break;
        case LossKind::kSeveral:
            c.congestion_window = c.slow_start_threshold + 3;
            c.send_window /= 2;
            break;
    }
    c.send_window = std::max(c.send_window, kMinSendWindow);
}

// Repeats at most one packet per call, so repairs are paced by incoming acknowledgements.
// loss_count is the number of repairs still due.
void Core::retransmit_next_lost(Socket& s, int stream) {
    Stream& st = s.conn->streams[stream];
    if (st.loss_count <= 0 || st.in_flight == 0) return;
    const uint32_t oldest = st.queue.front()->sequence;
    // The pointer must not lag behind the queue front, or the distance below would wrap to a huge
    // index.
    if (seq_before(st.recovery_mark, oldest)) st.recovery_mark = oldest;
    // The pointer walks from the oldest packet over those in flight when the
    // recovery began, skipping any this recovery has sent again already.
    while (seq_before_eq(st.recovery_mark, st.recovery_point)) {
        const uint32_t index = seq_distance(oldest, st.recovery_mark);
        if (index >= static_cast<uint32_t>(st.in_flight)) return;
        Packet& p = *st.queue[index];
        ++st.recovery_mark;
        // process_ack moves the pointer back to the new oldest packet, so the walk can meet
        // packets already repeated; the epoch stamp tells them apart.
        if (p.recovery_epoch == st.recovery_epoch) continue;
        p.recovery_epoch = st.recovery_epoch;
        transmit_packet(s, stream, p);
        --st.loss_count;
        return;
    }
}

// Takes the peer's window and holes first, then splits three ways: new data acknowledged, a closed
// window that opened, or a possible duplicate.
void Core::process_ack(Socket& s, int stream, const PacketHeader& h, bool has_payload) {
    Connection& c = *s.conn;
    Stream& st = c.streams[stream];
    auto oldest_after_ack = [](const Stream& st) {
        return st.queue.empty() ? st.next_sequence : st.queue.front()->sequence;
    };
    const int old_window = st.peer_window;
    const int window = std::min<int>(h.window, kReceiveWindow);
    st.peer_window = window;
    st.peer_holes = h.holes();
    const bool window_opened = old_window == 0 && window > 0;
    if (window > 0) {
        st.probe_count = 0;
        st.pacing_running = false;
    }
    const uint32_t ack = h.ack;
    const uint32_t oldest = st.queue.empty() ? st.next_sequence : st.queue.front()->sequence;
    const uint32_t sent_end = oldest + static_cast<uint32_t>(st.in_flight);

    // With oldest 100 and 5 in flight, 101 to 105 are accepted. 100 repeats the old state and is
    // looked at further down; values outside the range free nothing.
    if (st.in_flight > 0 && seq_after(ack, oldest) && seq_before_eq(ack, sent_end)) {
        // New data acknowledged. Packets that waited at the peer behind a
        // repaired hole would give far too long samples: an acknowledgement
        // that covers a retransmitted packet gives none.
        uint32_t count = seq_distance(oldest, ack);
        bool clean_sample = true;
        for (uint32_t i = 0; i < count; ++i) {
            if (st.queue[i]->transmissions != 1) clean_sample = false;
        }
        while (count-- > 0) {
            PacketPtr p = std::move(st.queue.front());
            st.queue.pop_front();
            --st.in_flight;
            if (clean_sample) {
                // The time-out is the latest sample itself, not an average, with kMinRtoTicks as
                // its floor. A rising sample hints at filling queues and takes a quarter off the
                // congestion window, 8 to 6 for example.
                const uint32_t rto = std::max(tick_ - p->send_tick, kMinRtoTicks);
                if (rto > c.rto) c.congestion_window -= c.congestion_window / 4;
                c.rto = rto;
            }
            recycle(std::move(p));
            window_growth(c);
        }
        st.dup_acks = 0;
        update_sendable(c, st);
        // A closed socket lingers while the peer keeps acknowledging.
        if (s.user_closed && !tick_reached(s.linger_deadline, tick_ + kLingerTicks)) {
            s.linger_deadline = tick_ + kLingerTicks;
        }
        if (st.in_flight > 0) {
            // The timer restarts for the new oldest packet. Its send count already includes the
            // last send, so one is taken off to reach the backoff step transmit_packet would have
            // used.
            const uint32_t sent = std::max<uint32_t>(st.queue.front()->transmissions, 1);
            st.retransmit_running = true;
            st.retransmit_deadline = tick_ + kBackoff[std::min<uint32_t>(sent - 1, 7)] * c.rto;
        } else {
            st.retransmit_running = false;
        }
        out_.wake(s.id);

        SendMode mode = window_opened ? SendMode::kForced : SendMode::kNormal;
        if (st.recovery == Recovery::kFast) {
            // Both are needed: everything in flight at the start has arrived, and the peer misses
            // nothing sent since.
            if (seq_after(ack, st.recovery_point) && st.peer_holes == 0) {
                c.congestion_window = c.slow_start_threshold;
                st.recovery = Recovery::kNone;
            } else {
                // The new oldest packet is missing too: repair from there. Past
                // the recovery point the peer reports losses among what was
                // sent during the recovery; the recovery takes them on.
                if (seq_after(ack, st.recovery_point)) {
                    st.recovery_point = oldest_after_ack(st) + st.in_flight - 1;
                    ++st.recovery_epoch;
                }
                st.recovery_mark = oldest_after_ack(st);
                st.loss_count = std::max(st.peer_holes, 1);
                retransmit_next_lost(s, stream);
            }
        } else if (st.recovery == Recovery::kTimeout) {
            // After a time-out the stream repairs one packet per acknowledgement and holds back
            // new data until the peer reports no holes or nothing is in flight.
            if (st.peer_holes == 0 || st.in_flight == 0) {
                st.recovery = Recovery::kNone;
            } else {
                mode = SendMode::kRetransmitOldest;
            }
        }
        send_step(s, stream, mode);
        check_linger(s);
        return;
    }

    update_sendable(c, st);
    if (window_opened) {
        send_step(s, stream, SendMode::kForced);
        return;
    }
    // Only a pure acknowledgement that repeats the oldest unacknowledged
    // sequence counts as a duplicate; data always carries an acknowledgement.
    const bool duplicate = !has_payload && st.in_flight > 0 && ack == oldest;
    if (!duplicate || st.recovery == Recovery::kTimeout) return;
    ++st.dup_acks;
    // One or two duplicates may just mean packets overtook each other, so sending goes on as
    // usual.
    if (st.dup_acks < 3) {
        send_step(s, stream, SendMode::kNormal);
        return;
    }
    if (st.dup_acks == 3 && st.recovery == Recovery::kNone) {
        ++st.counters.fast_recoveries;
        st.recovery = Recovery::kFast;
        // With oldest 100, 5 in flight and 2 holes reported, recovery_point is 104 and two repairs
        // are due: one now, one on a later acknowledgement. The epoch must be raised before the
        // first repair, or packets stamped by the previous recovery would be skipped.
        st.loss_count = std::max(st.peer_holes, 1);
        st.recovery_mark = oldest;
        st.recovery_point = sent_end - 1;
        ++st.recovery_epoch;
        loss_step(c, st.loss_count == 1 ? LossKind::kSingle : LossKind::kSeveral);
        st.retransmit_running = true;
        // Restart the timer so that the repair gets a full time-out of its own before
        // stream_timers steps in.
        st.retransmit_deadline = tick_ + c.rto + 1;
        retransmit_next_lost(s, stream);
        return;
    }
    retransmit_next_lost(s, stream);
    // Each further duplicate means another packet has reached the peer, so one new packet may take
    // its place even during recovery.
    if (st.dup_acks > 3) {
        if (c.congestion_window < c.slow_start_threshold) ++c.congestion_window;
        send_step(s, stream, SendMode::kOneWithoutChaining);
    }
}

// ---------------------------------------------------------------------------
// Timers

void Core::stream_timers(Socket& s, int stream) {
    // Keep the id: after the forced send the socket is looked up again, and neither s nor st is
    // used past that point.
    const Handle id = s.id;
    Stream& st = s.conn->streams[stream];
    if (st.pacing_running && tick_reached(tick_, st.pacing_deadline)) {
        st.pacing_running = false;
        send_step(s, stream, SendMode::kForced);
    }
    Socket* again = find_any(id);
    if (again == nullptr || !again->conn) return;
    Stream& st2 = again->conn->streams[stream];
    if (!st2.retransmit_running || !tick_reached(tick_, st2.retransmit_deadline)) return;
    // Must be cleared before the repeat below; transmit_packet sets a new, longer deadline only
    // when the timer is not running.
    st2.retransmit_running = false;
    if (st2.in_flight == 0) return;
    Packet& oldest = *st2.queue.front();
    if (oldest.transmissions >= kMaxTransmissions) {
        destroy(*again, kSocketErrorTimedOut);
        return;
    }
    ++st2.counters.timeouts;
    platform::debug_log(
        "rudp: time-out on socket %d stream %d, sequence %u sent %u times, %d in flight, recovery "
        "%d, holes %d",
        id, stream, oldest.sequence, oldest.transmissions, st2.in_flight,
        static_cast<int>(st2.recovery), st2.peer_holes);
    loss_step(*again->conn, LossKind::kTimeout);
    // Replaces a fast recovery in progress. With loss_count at 0, retransmit_next_lost does
    // nothing, and repairs now follow the time-out branch of process_ack.
    st2.recovery = Recovery::kTimeout;
    st2.dup_acks = 0;
    st2.loss_count = 0;
    transmit_packet(*again, stream, oldest);
}

}  // namespace halvex::rudp
