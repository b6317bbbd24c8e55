// Sockets, hand-shake, dispatch of datagrams, close and the timed passes.
#include <algorithm>

#include "halvex/rudp/core_state.h"
#include "halvex/rudp/sequence.h"

namespace halvex::rudp {

using platform::net::Endpoint;

namespace {

// Keeps the table of sockets and drives each connection from hand-shake to close. Datagrams enter
// through datagram_in, dispatch picks a socket by port and sender, and handle moves it through its
// states; a connect request from an unknown sender becomes a child of the listener until accept
// hands it out. The timer pass run by advance moves tick_, against which hand-shake and linger
// deadlines are measured. Queued notes are run at the end of datagram_in, close and advance.
// Several steps can free the socket they are given, so code that goes on afterwards must look the
// handle up again instead of using the old reference.
void erase_handle(std::vector<Handle>& list, Handle h) {
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
}

}  // namespace

Core::Core(CoreOutput& output, const platform::Clock& clock, CoreConfig config)
    : out_(output), clock_(clock), config_(config) {
    // Both passes count from construction, so the first acknowledgement pass is due 100 ms later
    // and the first timer pass 200 ms later.
    last_ack_pass_ms_ = clock_.now_ms();
    last_timer_pass_ms_ = last_ack_pass_ms_;
}

// Buffers go back to the pool, but no reset is sent, no waiter is woken and no port is released
// through the output.
Core::~Core() {
    // Tear down without talking to anyone: the owner is going away.
    for (auto& [id, s] : sockets_)
        clear_connection(*s);
}

// ---------------------------------------------------------------------------
// Socket table

Core::Socket* Core::find_any(Handle h) const {
    auto it = sockets_.find(h);
    return it == sockets_.end() ? nullptr : it->second.get();
}

// Lookup for the API side. Internal code uses find_any instead, because a socket the user has
// closed must still receive datagrams and timer ticks while it lingers.
Core::Socket* Core::find(Handle h) const {
    Socket* s = find_any(h);
    // A pending child belongs to its listener until accept hands it out.
    if (s == nullptr || s->user_closed || (s->parent != kNoSocket && !s->accepted)) return nullptr;
    return s;
}

bool Core::exists(Handle h) const {
    return find_any(h) != nullptr;
}

// Handles count up from 1 and go from INT32_MAX back to 1, so 0 and negative values are never
// issued. After the wrap a number may still belong to a long-lived socket; the loop skips those.
Handle Core::new_handle() {
    for (;;) {
        Handle h = next_handle_;
        next_handle_ = next_handle_ == INT32_MAX ? 1 : next_handle_ + 1;
        if (sockets_.find(h) == sockets_.end()) return h;
    }
}

// Enters the socket in both tables, sockets_ and the users of its port; free_socket undoes both.
// The returned reference stays valid while other sockets come and go, since the map owns each
// socket through a pointer.
Core::Socket& Core::add_socket(PortId port) {
    auto s = std::make_unique<Socket>();
    s->id = new_handle();
    s->port = port;
    Socket& ref = *s;
    sockets_.emplace(ref.id, std::move(s));
    ports_[port].users.push_back(ref.id);
    return ref;
}

void Core::recycle(PacketPtr p) {
    pool_.give(std::move(p));
}

// Hands the buffers of both the send queues and the receive slots back to the pool before dropping
// the connection. Does nothing when there is none, and leaves state and error for the caller to
// set.
void Core::clear_connection(Socket& s) {
    if (!s.conn) return;
    for (Stream& st : s.conn->streams) {
        for (PacketPtr& p : st.queue)
            recycle(std::move(p));
        for (PacketPtr& p : st.slots)
            recycle(std::move(p));
    }
    s.conn.reset();
}

// Removes the socket from its listener, its port and the table. The reference is dead on return.
// Children still waiting for accept are not handled here: close frees them before it frees the
// listener.
void Core::free_socket(Socket& s) {
    // Copied first because both are still needed while the socket is being taken apart.
    const Handle id = s.id;
    const PortId port = s.port;
    clear_connection(s);
    if (s.parent != kNoSocket) {
        if (Socket* p = find_any(s.parent)) {
            erase_handle(p->children, id);
            erase_handle(p->accepted_list, id);
        }
    }
    // Accepted connections outlive their listener. Clearing the parent keeps them from pointing at
    // a handle that new_handle may give to another socket later.
    for (Handle a : s.accepted_list) {
        if (Socket* c = find_any(a)) c->parent = kNoSocket;
    }
    auto pit = ports_.find(port);
    if (pit != ports_.end()) {
        erase_handle(pit->second.users, id);
        // The last user gone means the owner may drop the UDP socket. Children share their
        // listener's port, so an accepted connection keeps it open after the listener is closed.
        if (pit->second.users.empty()) {
            ports_.erase(pit);
            out_.release_port(port);
        }
    }
    out_.wake(id);
    sockets_.erase(id);
}

// Ends a connection that failed. If the user holds the handle, the socket stays as kDead with its
// error until close is called; otherwise it is freed here, so callers must not touch the reference
// afterwards.
void Core::destroy(Socket& s, int error) {
    if (s.user_closed || (s.parent != kNoSocket && !s.accepted)) {
        // Nobody holds this handle any more.
        free_socket(s);
        return;
    }
    clear_connection(s);
    s.state = SocketState::kDead;
    s.error = error;
    out_.wake(s.id);
}

// ---------------------------------------------------------------------------
// API operations

Handle Core::create(PortId port) {
    return add_socket(port).id;
}

int Core::listen(Handle h) {
    Socket* s = find(h);
    if (s == nullptr) return kErrNotSocket;
    if (s->state != SocketState::kNew) return kErrWrongState;
    s->state = SocketState::kListening;
    return kOk;
}

// Hands out the oldest child that is ready, in the order the connect requests arrived. Moving it
// to accepted_list keeps it counted against kMaxListenerChildren and lets free_socket detach it
// when the listener goes.
Handle Core::accept(Handle h, Endpoint* peer) {
    Socket* s = find(h);
    if (s == nullptr) return kErrNotSocket;
    if (s->state != SocketState::kListening) return kErrWrongState;
    for (Handle child_id : s->children) {
        Socket* c = find_any(child_id);
        if (c == nullptr || !c->conn) continue;
        // A child whose peer has already closed is still handed out, because its connection and
        // receive slots are kept. Children still in hand-shake are passed over.
        if (c->state != SocketState::kEstablished && c->state != SocketState::kPeerClosed) continue;
        erase_handle(s->children, child_id);
        s->accepted_list.push_back(child_id);
        c->accepted = true;
        if (peer != nullptr) *peer = c->conn->peer;
        return child_id;
    }
    return kErrWouldBlock;
}

// Sends the first connect request and returns at once; handshake_timer repeats it and handle
// completes it. A listening or dead socket gives kErrWrongState.
int Core::connect(Handle h, const Endpoint& peer) {
    Socket* s = find(h);
    if (s == nullptr) return kErrNotSocket;
    switch (s->state) {
        case SocketState::kEstablished:
        case SocketState::kPeerClosed:
            return kErrAlreadyConnected;
        case SocketState::kConnecting:
        case SocketState::kReplySent:
            return kErrConnectInProgress;
        case SocketState::kNew:
            break;
        default:
            return kErrWrongState;
    }
    s->conn = std::make_unique<Connection>();
    s->conn->peer = peer;
    for (Stream& st : s->conn->streams) {
        st.next_sequence = config_.initial_sequence;
        st.queue_limit = s->send_queue_limit;
        st.peer_window = 1;  // until the reply tells
    }
    Port& port = ports_[s->port];
    // A connected UDP socket takes datagrams from its one peer alone. With other sockets on the
    // same port, connecting it would cut them off, so this is done just for a sole user.
    if (port.users.size() == 1) port.connected = out_.connect_port(s->port, peer);
    s->state = SocketState::kConnecting;
    s->handshake_deadline = tick_ + kHandshakeTicks;
    s->handshake_attempts = 0;
    send_control(*s, kControlConnect, 0);
    return kOk;
}

// A missing handle and a connection the peer has already closed both count as failed here, not
// merely one that was refused or timed out.
int Core::connect_progress(Handle h) const {
    Socket* s = find(h);
    if (s == nullptr) return kErrConnectFailed;
    switch (s->state) {
        case SocketState::kConnecting:
        case SocketState::kReplySent:
            return 1;
        case SocketState::kEstablished:
            return 0;
        default:
            return kErrConnectFailed;
    }
}

int Core::set_option(Handle h, int code, int32_t value) {
    Socket* s = find(h);
    if (s == nullptr) return kErrNotSocket;
    switch (code) {
        // The buffer sizes are only range-checked at this level; nothing in the core stores them.
        case kOptSendBuffer:
        case kOptReceiveBuffer:
        case kOptUdpReceiveBuffer:
            return value < 0 ? kErrBadArgument : kOk;
        case kOptSendQueueLimit:
            if (value < 1 || value > kMaxSendQueueLimit) return kErrBadArgument;
            // Kept on the socket for a connection made later, and copied to the streams of one
            // that exists. Lowering it below the present queue length drops nothing already
            // queued.
            s->send_queue_limit = value;
            if (s->conn) {
                for (Stream& st : s->conn->streams)
                    st.queue_limit = value;
            }
            // A higher limit may make room for a sender that waits on a full queue.
            out_.wake(h);
            return kOk;
        case kOptIgnored5:
        case kOptIgnored11:
        case kOptIgnored12:
        case kOptReuseAddress:
            return kOk;
        case kOptReuseBeforeConnect:
            if (s->state != SocketState::kNew) return kErrWrongState;
            s->options |= 1u;
            return kOk;
        case kOptNonBlocking:
            if (s->state == SocketState::kDead) return kErrWrongState;
            s->nonblocking = value != 0;
            if (s->nonblocking) {
                s->options |= 2u;
            } else {
                s->options &= ~2u;
            }
            out_.wake(h);
            return kOk;
        default:
            return kErrBadArgument;
    }
}

// A live socket without a connection is not an error: the result is kOk with a default Endpoint.
int Core::peer_address(Handle h, Endpoint* peer) const {
    Socket* s = find(h);
    if (s == nullptr) return kErrNotSocket;
    if (peer != nullptr) *peer = s->conn ? s->conn->peer : Endpoint{};
    return kOk;
}

bool Core::is_nonblocking(Handle h) const {
    Socket* s = find(h);
    return s != nullptr && s->nonblocking;
}

PortId Core::port_of(Handle h) const {
    Socket* s = find(h);
    return s == nullptr ? 0 : s->port;
}

// What happens depends on the state: hand-shakes are reset, an established connection lingers, and
// new, dead or peer-closed sockets are freed at once. After kOk the handle no longer works for API
// calls, even if the socket lives on to linger.
int Core::close(Handle h) {
    Socket* s = find(h);
    if (s == nullptr) return kErrNotSocket;
    switch (s->state) {
        case SocketState::kListening: {
            // Works on a copy, since free_socket on a child erases it from the listener's own list
            // and would upset the loop.
            const std::vector<Handle> children = s->children;
            for (Handle child_id : children) {
                Socket* c = find_any(child_id);
                if (c == nullptr) continue;
                // The peer of an unaccepted child may already believe it is connected, so it is
                // told.
                if (c->conn) send_reset_to(c->port, c->conn->peer);
                free_socket(*c);
            }
            free_socket(*s);
            break;
        }
        case SocketState::kConnecting:
        case SocketState::kReplySent:
            send_reset_to(s->port, s->conn->peer);
            free_socket(*s);
            break;
        case SocketState::kEstablished: {
            // Unread data is dropped; queued data keeps going out until it is
            // acknowledged (then a close follows) or the linger time is over.
            s->user_closed = true;
            for (Stream& st : s->conn->streams) {
                // Empties the slots from receive_base up to next_expected, the in-order part. With
                // receive_base 130 and next_expected 132, slots 2 and 3 are emptied (130 % 128 and
                // 131 % 128). Packets beyond a gap stay until clear_connection.
                while (st.receive_base != st.next_expected) {
                    recycle(std::move(st.slots[st.receive_base % kReceiveSlots]));
                    ++st.receive_base;
                }
            }
            s->linger_deadline = tick_ + kLingerTicks;
            // With nothing queued the close goes out right now instead of at the next timer pass.
            check_linger(*s);
            out_.wake(h);
            break;
        }
        default:
            free_socket(*s);
            break;
    }
    run_notes();
    return kOk;
}

// Sends the close once every stream's queue is empty; close_sent stops a second first send, and
// timer_pass does the repeats. If the linger time is nearly over it is stretched: at tick 10 with
// a deadline of 11, the deadline becomes 12, so the pass at tick 11 can repeat the close.
void Core::check_linger(Socket& s) {
    if (!s.user_closed || s.close_sent || !s.conn || s.state != SocketState::kEstablished) return;
    for (const Stream& st : s.conn->streams) {
        if (!st.queue.empty()) return;
    }
    send_control(s, kControlClose, 0);
    s.close_sent = true;
    // Leave time for at least one more try of the close.
    if (!tick_reached(s.linger_deadline, tick_ + 2)) s.linger_deadline = tick_ + 2;
}

// ---------------------------------------------------------------------------
// Control datagrams

void Core::send_control(Socket& s, uint8_t control, int stream) {
    if (!s.conn) return;
    Stream& st = s.conn->streams[stream];
    PacketHeader h;
    h.control = control;
    // The window is at most kReceiveWindow, 127, and so fits the header's single byte.
    h.window = static_cast<uint8_t>(advertised_window(st));
    h.stream = static_cast<uint8_t>(stream);
    // Carries the next number without using it up: control datagrams take no place in the
    // sequence, and the first data packet has the same number as the connect request.
    h.sequence = st.next_sequence;
    h.ack = st.next_expected;
    std::array<uint8_t, kHeaderSize> bytes;
    encode_header(h, bytes);
    // Records what the peer was last told about this stream's window.
    st.advertised_sent = h.window;
    out_.transmit(s.port, s.conn->peer, bytes);
}

// Needs no socket, so it can also answer senders that have no connection here. Apart from the
// control byte the header keeps its defaults.
void Core::send_reset_to(PortId port, const Endpoint& to) {
    PacketHeader h;
    h.control = kControlReset;
    std::array<uint8_t, kHeaderSize> bytes;
    encode_header(h, bytes);
    out_.transmit(port, to, bytes);
}

// Takes the starting numbers from the peer's connect or connect reply. It must run before the
// answer is sent, because send_control reads next_expected for the acknowledgement.
void Core::set_up_from_peer(Socket& s, const PacketHeader& h) {
    Connection& c = *s.conn;
    const int window = std::min<int>(h.window, kReceiveWindow);
    c.peer_first_sequence = h.sequence;
    // A window of 127 gives max_window 127, send_window 63 and slow_start_threshold 63. A window
    // of 1 gives 1, 1 and 2: the lower bounds keep the send window from reaching 0.
    c.max_window = std::max(window, 1);
    c.send_window = std::max(c.max_window / 2, 1);
    c.slow_start_threshold = std::max(c.send_window, 2);
    for (Stream& st : c.streams) {
        // Every stream starts at the peer's one first sequence, which is itself the number of the
        // first data packet expected.
        st.receive_base = st.next_expected = st.highest = h.sequence;
        st.peer_window = window;
        st.usable = window;
        // The smaller of the two windows rules: a congestion window of 2 against a peer window of
        // 127 lets 2 packets go.
        st.sendable = std::min(c.congestion_window, st.usable);
    }
}

// Wakes whoever waits for the connect to finish and, for a child, whoever waits in accept on the
// listener.
void Core::establish(Socket& s) {
    s.state = SocketState::kEstablished;
    out_.wake(s.id);
    if (s.parent != kNoSocket) out_.wake(s.parent);
}

// The acknowledgement goes first, while the connection still exists. If the user has closed too,
// the socket is freed and the reference is dead on return.
void Core::peer_closed(Socket& s) {
    send_control(s, kControlAck, 0);
    if (s.user_closed) {
        free_socket(s);
        return;
    }
    // Nothing more can be delivered, so queued packets are dropped, and in_flight and the timers
    // are cleared to match the empty queue. The receive slots are left alone.
    for (Stream& st : s.conn->streams) {
        for (PacketPtr& p : st.queue)
            recycle(std::move(p));
        st.queue.clear();
        st.in_flight = 0;
        st.retransmit_running = false;
        st.pacing_running = false;
    }
    s.state = SocketState::kPeerClosed;
    s.error = kSocketErrorClosed;
    out_.wake(s.id);
}

// ---------------------------------------------------------------------------
// Incoming datagrams

void Core::datagram_in(PortId port, std::span<const uint8_t> datagram, const Endpoint& from) {
    // Oversized input is dropped before a buffer is taken from the pool.
    if (datagram.size() > kMaxDatagram) return;
    PacketPtr p = pool_.take();
    std::copy(datagram.begin(), datagram.end(), p->bytes.begin());
    datagram_in(port, std::move(p), datagram.size(), from);
}

// Notes queued while the datagram was handled run after dispatch has returned, when it no longer
// holds references to sockets a sending step might affect.
void Core::datagram_in(PortId port, PacketPtr packet, size_t length, const Endpoint& from) {
    dispatch(port, std::move(packet), length, from);
    run_notes();
}

// Owns the packet until it passes it to handle; each early exit gives it back to the pool.
// Malformed headers, unknown stream numbers and ports without users are dropped without an answer.
void Core::dispatch(PortId port_id, PacketPtr packet, size_t length, const Endpoint& from) {
    if (!packet || length > kMaxDatagram) {
        recycle(std::move(packet));
        return;
    }
    const auto header = decode_header({packet->bytes.data(), length});
    if (!header || header->stream >= kStreamCount) {
        recycle(std::move(packet));
        return;
    }
    const PacketKind kind = classify(header->control);
    auto pit = ports_.find(port_id);
    if (kind == PacketKind::kInvalid || pit == ports_.end()) {
        recycle(std::move(packet));
        return;
    }
    Socket* target = nullptr;
    Socket* listener = nullptr;
    // A connection with this exact peer wins over a listener on the same port, whichever comes
    // first in the list. find_any is used so that a lingering socket still gets its
    // acknowledgements.
    for (Handle id : pit->second.users) {
        Socket* s = find_any(id);
        if (s == nullptr) continue;
        if (s->state == SocketState::kListening) {
            listener = s;
        } else if (target == nullptr && s->conn && s->state != SocketState::kDead &&
                   s->conn->peer == from) {
            target = s;
        }
    }
    if (target != nullptr) {
        handle(*target, *header, std::move(packet), length);
        return;
    }
    // The decoded header is a separate copy, so the buffer can go back before the header is used
    // below.
    recycle(std::move(packet));
    if (listener != nullptr && kind == PacketKind::kConnect) {
        new_child(pit->second, *listener, port_id, *header, from);
        return;
    }
    // Unknown sender. Never answer a reset with a reset.
    if (kind != PacketKind::kReset) send_reset_to(port_id, from);
}

// Builds the server side of a connection on the listener's own port. The child stays hidden from
// the API until accept, and counts as pending from here on.
void Core::new_child(Port&, Socket& listener, PortId port_id, const PacketHeader& h,
                     const Endpoint& from) {
    // Pending and accepted connections share the limit of 64. The request is dropped without a
    // reset, so the peer's repeats can still succeed once a place is free.
    if (listener.children.size() + listener.accepted_list.size() >= kMaxListenerChildren) return;
    const Handle listener_id = listener.id;
    Socket& c = add_socket(port_id);
    c.parent = listener_id;
    c.conn = std::make_unique<Connection>();
    c.conn->peer = from;
    for (Stream& st : c.conn->streams) {
        st.next_sequence = config_.initial_sequence;
        st.queue_limit = c.send_queue_limit;
    }
    set_up_from_peer(c, h);
    c.state = SocketState::kReplySent;
    c.handshake_deadline = tick_ + kHandshakeTicks;
    c.handshake_attempts = 0;
    if (Socket* l = find_any(listener_id)) l->children.push_back(c.id);
    send_control(c, kControlConnectReply, 0);
}

// The state machine for a datagram from a known peer. Some branches free the socket, so nothing
// after the switch may touch it.
void Core::handle(Socket& s, const PacketHeader& h, PacketPtr packet, size_t length) {
    const PacketKind kind = classify(h.control);
    const int stream = h.stream;
    const bool has_payload = length > kHeaderSize;
    switch (s.state) {
        case SocketState::kConnecting:
            if (kind == PacketKind::kReset) break;  // the connect times out instead
            // The usual client path: learn the peer's numbers, acknowledge, then wake the waiter.
            if (kind == PacketKind::kConnectReply) {
                set_up_from_peer(s, h);
                send_control(s, kControlAck, 0);
                establish(s);
            } else if (kind == PacketKind::kConnect) {
                // Simultaneous open: both sides asked.
                set_up_from_peer(s, h);
                s.state = SocketState::kReplySent;
                s.handshake_deadline = tick_ + kHandshakeTicks;
                s.handshake_attempts = 0;
                send_control(s, kControlConnectReply, 0);
            } else {
                // Data or another stray datagram here comes from a connection this side does not
                // know. The reset makes the peer drop it, so that a repeated connect can start
                // afresh.
                send_reset_to(s.port, s.conn->peer);
            }
            break;

        case SocketState::kReplySent:
            if (kind == PacketKind::kReset) {
                destroy(s, kSocketErrorReset);
            } else if (kind == PacketKind::kConnect) {
                // The peer repeated its request, so the reply was probably lost or is late; the
                // numbers taken from the first request stay as they are.
                send_control(s, kControlConnectReply, 0);
            } else if (kind == PacketKind::kConnectReply) {
                // Ends a simultaneous open: each side has answered the other's request with a
                // reply, and each reply completes the other side.
                send_control(s, kControlAck, 0);
                establish(s);
            } else if (kind == PacketKind::kClose) {
                // A close shows that the peer saw the connection as open. It passes through the
                // established state so that accept waiters are woken, and then ends as
                // kPeerClosed.
                establish(s);
                peer_closed(s);
            } else if (kind == PacketKind::kData && h.carries_ack()) {
                // The final acknowledgement, or data that carries it when the
                // acknowledgement itself was lost.
                const Handle id = s.id;
                establish(s);
                process_ack(s, stream, h, has_payload);
                // Looked up again because handling the acknowledgement may have ended the
                // connection.
                Socket* again = find_any(id);
                if (has_payload && again != nullptr && again->conn) {
                    receive_data(*again, stream, h, std::move(packet), length);
                }
            }
            break;

        case SocketState::kEstablished: {
            const Handle id = s.id;
            // Only an acknowledgement that arrives after our close answers it.
            const bool close_was_sent = s.close_sent;
            if (kind == PacketKind::kReset) {
                destroy(s, kSocketErrorReset);
            } else if (kind == PacketKind::kConnectReply) {
                send_control(s, kControlAck, 0);  // the peer missed our acknowledgement
            } else if (kind == PacketKind::kConnect) {
                // A late copy of the peer's own request changes nothing; any
                // other request is refused.
                if (h.sequence != s.conn->peer_first_sequence) send_reset_to(s.port, s.conn->peer);
            } else if (kind == PacketKind::kClose) {
                peer_closed(s);
            } else if (kind == PacketKind::kData) {
                if (h.carries_ack()) process_ack(s, stream, h, has_payload);
                Socket* again = find_any(id);
                if (again == nullptr || !again->conn) break;
                if (has_payload) {
                    receive_data(*again, stream, h, std::move(packet), length);
                } else if (again->user_closed && close_was_sent) {
                    // Our close has been acknowledged.
                    free_socket(*again);
                }
            }
            break;
        }

        case SocketState::kPeerClosed:
            if (kind == PacketKind::kReset) {
                destroy(s, kSocketErrorReset);
            } else if (kind == PacketKind::kClose) {
                // The peer repeats its close when our acknowledgement was lost, so it is answered
                // again.
                send_control(s, kControlAck, 0);
            }
            break;

        default:
            break;
    }
    // Packets taken by receive_data were moved out above; on the other paths the buffer is still
    // held and goes back to the pool here.
    recycle(std::move(packet));
}

// ---------------------------------------------------------------------------
// Time

void Core::advance() {
    const uint32_t now = clock_.now_ms();
    if (platform::tick_elapsed(last_ack_pass_ms_, now) >= kAckPassMs) {
        const uint32_t late = platform::tick_elapsed(last_ack_pass_ms_, now);
        // Stepping by the period keeps the rhythm: last pass 1000, now 1150, and the next is due
        // at 1200, not 1250. When a whole period was missed (now 1250) the count restarts from
        // now, so a stall brings one pass and not a burst. The timer pass below follows the same
        // rule, so ticks lag real time after a stall.
        last_ack_pass_ms_ = late < 2 * kAckPassMs ? last_ack_pass_ms_ + kAckPassMs : now;
        ack_pass();
    }
    if (platform::tick_elapsed(last_timer_pass_ms_, now) >= kTimerPassMs) {
        const uint32_t late = platform::tick_elapsed(last_timer_pass_ms_, now);
        last_timer_pass_ms_ = late < 2 * kTimerPassMs ? last_timer_pass_ms_ + kTimerPassMs : now;
        timer_pass();
    }
    run_notes();
}

// Returns 0 when a pass is already due; the inner min keeps the subtraction from going below zero.
// With both passes last run at 1000 and now 1030, the waits are 70 and 170 and the result is 70.
uint32_t Core::ms_until_next_pass() const {
    const uint32_t now = clock_.now_ms();
    const uint32_t ack_in = kAckPassMs - std::min(kAckPassMs, now - last_ack_pass_ms_);
    const uint32_t timer_in = kTimerPassMs - std::min(kTimerPassMs, now - last_timer_pass_ms_);
    return std::min(ack_in, timer_in);
}

// Queues a sending step for each stream that owes an acknowledgement or has more to send. It walks
// the table directly, so nothing called in the loop may free a socket; advance runs the notes
// afterwards.
void Core::ack_pass() {
    for (auto& [id, s] : sockets_) {
        if (s->state != SocketState::kEstablished || !s->conn) continue;
        for (int i = 0; i < kStreamCount; ++i) {
            Stream& st = s->conn->streams[i];
            // A note lost on its way must not stall the stream.
            st.note_pending = false;
            if (st.ack_owed != 0 || can_send_more(*s, i)) queue_note(*s, i);
        }
    }
}

void Core::timer_pass() {
    ++tick_;  // once per pass, however many sockets there are
    // Timers can free sockets, which would break a walk over the map itself. The handles are
    // collected first and each is looked up when its turn comes.
    std::vector<Handle> ids;
    ids.reserve(sockets_.size());
    for (auto& [id, s] : sockets_)
        ids.push_back(id);
    for (Handle id : ids) {
        Socket* s = find_any(id);
        if (s == nullptr || !s->conn) continue;
        switch (s->state) {
            case SocketState::kConnecting:
            case SocketState::kReplySent:
                handshake_timer(*s);
                break;
            case SocketState::kEstablished:
                for (int i = 0; i < kStreamCount; ++i) {
                    // An expired timer on one stream may end the whole connection, so the socket
                    // is checked again before each stream.
                    s = find_any(id);
                    if (s == nullptr || !s->conn || s->state != SocketState::kEstablished) break;
                    stream_timers(*s, i);
                }
                // Drives a socket the user has closed: free it when time is up, repeat an
                // unanswered close, or see whether the queue has drained. Closed at tick 20 with
                // nothing queued and no answer, it repeats the close at ticks 21 to 24 and is
                // freed at 25.
                s = find_any(id);
                if (s != nullptr && s->user_closed) {
                    if (tick_reached(tick_, s->linger_deadline)) {
                        free_socket(*s);
                    } else if (s->close_sent) {
                        send_control(*s, kControlClose, 0);
                    } else {
                        check_linger(*s);
                    }
                }
                break;
            default:
                break;
        }
    }
}

// Repeats the hand-shake datagram and gives up after five repeats. Starting at tick 0, repeats go
// out at ticks 5, 10, 20, 30 and 40, and tick 50 ends it as timed out: about 10 s at 200 ms a
// tick. An unaccepted child is then freed by destroy.
void Core::handshake_timer(Socket& s) {
    if (!tick_reached(tick_, s.handshake_deadline)) return;
    if (s.handshake_attempts >= kHandshakeRetries) {
        destroy(s, kSocketErrorTimedOut);
        return;
    }
    ++s.handshake_attempts;
    // Indexed after the increment, so the first repeat uses entry 1. The give-up test above keeps
    // the index at 5 or less, the last entry.
    s.handshake_deadline = tick_ + kHandshakeRetryTicks[s.handshake_attempts];
    send_control(s, s.state == SocketState::kConnecting ? kControlConnect : kControlConnectReply,
                 0);
}

// ---------------------------------------------------------------------------
// Inspection

ConnectionView Core::view(Handle h) const {
    ConnectionView v;
    // Also shows pending children and lingering sockets, which find would hide. An unknown handle
    // gives the default view, whose state reads kNew; exists tells the two apart.
    Socket* s = find_any(h);
    if (s == nullptr) return v;
    v.state = s->state;
    v.error = s->error;
    if (!s->conn) return v;
    const Connection& c = *s->conn;
    v.congestion_window = c.congestion_window;
    v.slow_start_threshold = c.slow_start_threshold;
    v.send_window = c.send_window;
    v.max_window = c.max_window;
    v.rto_ticks = c.rto;
    for (int i = 0; i < kStreamCount; ++i) {
        const Stream& st = c.streams[i];
        auto& o = v.streams[i];
        o.next_sequence = st.next_sequence;
        o.next_expected = st.next_expected;
        o.receive_base = st.receive_base;
        o.queued = static_cast<int>(st.queue.size());
        o.in_flight = st.in_flight;
        o.peer_window = st.peer_window;
        o.advertised_window = advertised_window(st);
        o.holes = st.holes;
        o.in_recovery = st.recovery != Recovery::kNone;
        o.counters = st.counters;
    }
    return v;
}

}  // namespace halvex::rudp
