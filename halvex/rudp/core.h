// The transport's protocol core: every socket, connection and stream of one
// process, with no I/O and no threads of its own.
//
// In: datagrams (`datagram_in`), notes that ask for a stream's sending step
// (`note`), the passage of time (`advance`, which runs the 100 ms
// acknowledgement pass and the 200 ms timer pass when they are due) and the
// API operations. Out, through `CoreOutput`: datagrams to send, notes for the
// worker, wake-ups of waiters and UDP sockets nobody uses any more.
//
// Not thread-safe: the owner serialises every call (the runtime holds its one
// mutex around each). Operations never block; they return kErrWouldBlock and
// the owner waits for a wake-up.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "halvex/rudp/packet_header.h"
#include "halvex/rudp/packet_pool.h"
#include "halvex/rudp/rudp.h"
#include "platform/base/clock.h"
#include "platform/base/net.h"

namespace halvex::rudp {

// Identifies one UDP socket of the owner; several transport sockets may share it.
using PortId = uint32_t;

// Contract of the owner's side. Called only from inside a core call, with the
// owner's lock held; none of them may call back into the core.
class CoreOutput {
public:
    virtual ~CoreOutput() = default;
    // Sends one datagram from the UDP socket `port` to `to`; failures are not
    // reported (the protocol retransmits).
    virtual void transmit(PortId port, const platform::net::Endpoint& to,
                          std::span<const uint8_t> datagram) = 0;
    // Connects the UDP socket to `peer`; true when it is now connected.
    virtual bool connect_port(PortId port, const platform::net::Endpoint& peer) = 0;
    // An API operation queued work for `stream` of `socket`: the worker must
    // call `note(socket, stream)` soon.
    virtual void post_note(Handle socket, int stream) = 0;
    // Something that waiters on `socket` look at has changed.
    virtual void wake(Handle socket) = 0;
    // No transport socket uses `port` any more.
    virtual void release_port(PortId port) = 0;
};

enum class SocketState : int8_t {
    kDead = -1,
    kNew = 0,
    kListening = 1,
    kConnecting = 2,
    kReplySent = 3,
    kEstablished = 4,
    kPeerClosed = 5,
};

// Error codes kept by a socket (positive; API results negate them).
inline constexpr int kSocketErrorReset = 108;
inline constexpr int kSocketErrorTimedOut = 109;
inline constexpr int kSocketErrorClosed = 111;

// Protocol numbers.
inline constexpr int kReceiveSlots = 128;        // receive ring, by sequence offset
inline constexpr int kReceiveWindow = 127;       // advertised at start, and the most
inline constexpr int kSendQueueLimit = 128;      // packets queued per stream by default
inline constexpr int kMaxSendQueueLimit = 8192;  // the most option 3 accepts
inline constexpr int kInitialCongestionWindow = 2;
inline constexpr uint32_t kInitialRtoTicks = 6;
inline constexpr uint32_t kMinRtoTicks = 5;
inline constexpr int kMinSendWindow = 8;
inline constexpr uint32_t kMaxTransmissions = 7;
inline constexpr std::array<uint32_t, 8> kBackoff = {1, 2, 4, 8, 16, 32, 64, 64};
inline constexpr uint32_t kHandshakeTicks = 5;
inline constexpr int kHandshakeRetries = 5;
inline constexpr std::array<uint32_t, 6> kHandshakeRetryTicks = {5, 5, 10, 10, 10, 10};
inline constexpr uint32_t kAckPassMs = 100;
inline constexpr uint32_t kTimerPassMs = 200;
// A closed connection keeps delivering what it queued until the peer has
// acknowledged nothing for this long (about 1 s).
inline constexpr uint32_t kLingerTicks = 5;
// Connections one listener holds at once (in hand-shake, waiting for accept
// or accepted); further connect requests are dropped.
inline constexpr size_t kMaxListenerChildren = 64;
// Sends up to this size are queued in one piece.
inline constexpr size_t kAtomicSendBytes = 64 * 1024;

struct CoreConfig {
    // First sequence number of every connection this core opens.
    uint32_t initial_sequence = 0;
};

// Counters for tests and diagnostics.
struct StreamCounters {
    uint64_t packets_sent = 0;        // first transmissions
    uint64_t retransmissions = 0;     // every later transmission
    uint64_t fast_recoveries = 0;     // third duplicate acknowledgements
    uint64_t timeouts = 0;            // retransmission timer expiries
    uint64_t acks_sent = 0;           // pure acknowledgements
    uint64_t duplicates_dropped = 0;  // data for a filled slot or before the window
};

struct ConnectionView {
    SocketState state = SocketState::kNew;
    int error = 0;
    int congestion_window = 0;
    int slow_start_threshold = 0;
    int send_window = 0;
    int max_window = 0;
    uint32_t rto_ticks = 0;
    struct Stream {
        uint32_t next_sequence = 0;
        uint32_t next_expected = 0;
        uint32_t receive_base = 0;
        int queued = 0;
        int in_flight = 0;
        int peer_window = 0;
        int advertised_window = 0;
        int holes = 0;
        bool in_recovery = false;
        StreamCounters counters;
    };
    std::array<Stream, kStreamCount> streams;
};

class Core {
public:
    Core(CoreOutput& output, const platform::Clock& clock, CoreConfig config = {});
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // --- API operations (results as in rudp.h) ---
    Handle create(PortId port);
    int listen(Handle socket);
    // kErrWouldBlock when no established connection is waiting.
    Handle accept(Handle listener, platform::net::Endpoint* peer);
    // Starts the hand-shake: 0, or an error.
    int connect(Handle socket, const platform::net::Endpoint& peer);
    // 1 while the hand-shake runs, 0 established, kErrConnectFailed otherwise.
    int connect_progress(Handle socket) const;
    // Queues buffers from `*offset` on; advances `*offset`. 0 when everything
    // is queued, kErrWouldBlock when the queue is full (take what fits when
    // called again), or an error. With `ignore_limit` everything is taken once
    // the queue is below its limit on entry.
    int send(Handle socket, int stream, std::span<const ConstBuffer> buffers, size_t* offset,
             bool ignore_limit);
    int receive(Handle socket, int* stream, void* buffer, size_t length);
    // Bit set of kReadable/kWritable that hold now, or the socket's error
    // negated (kErrReset, kErrTimedOut), or kErrNotSocket.
    int readiness(Handle socket, int stream) const;
    // The core's share of an option (the owner applies the UDP socket's).
    int set_option(Handle socket, int code, int32_t value);
    int peer_address(Handle socket, platform::net::Endpoint* peer) const;
    int close(Handle socket);
    bool is_nonblocking(Handle socket) const;
    // The UDP socket of a live handle, or 0.
    PortId port_of(Handle socket) const;

    // --- worker inputs ---
    // A buffer to receive a datagram into (give it back through datagram_in).
    PacketPtr take_buffer() { return pool_.take(); }
    // One datagram of `length` bytes in `packet->bytes`, read from `port`.
    void datagram_in(PortId port, PacketPtr packet, size_t length,
                     const platform::net::Endpoint& from);
    // Copying form of datagram_in.
    void datagram_in(PortId port, std::span<const uint8_t> datagram,
                     const platform::net::Endpoint& from);
    // The sending step of one stream (mode normal), as asked by post_note.
    void note(Handle socket, int stream);
    // Runs the passes that are due on the clock.
    void advance();
    // Milliseconds until the next pass is due.
    uint32_t ms_until_next_pass() const;

    // --- inspection ---
    uint32_t tick() const { return tick_; }
    bool exists(Handle socket) const;
    ConnectionView view(Handle socket) const;
    size_t socket_count() const { return sockets_.size(); }

private:
    struct Stream;
    struct Connection;
    struct Socket;
    struct Port {
        std::vector<Handle> users;
        bool connected = false;
    };
    enum class SendMode { kNormal, kForced, kRetransmitOldest, kOneWithoutChaining };
    enum class Recovery { kNone, kFast, kTimeout };
    enum class LossKind { kSingle, kSeveral, kTimeout };

    Socket* find(Handle h) const;  // live handles only (not closed by the user)
    Socket* find_any(Handle h) const;
    Handle new_handle();
    Socket& add_socket(PortId port);
    void free_socket(Socket& s);
    void destroy(Socket& s, int error);
    void recycle(PacketPtr p);
    void clear_connection(Socket& s);

    void dispatch(PortId port, PacketPtr packet, size_t length,
                  const platform::net::Endpoint& from);
    void handle(Socket& s, const PacketHeader& h, PacketPtr packet, size_t length);
    void new_child(Port& port, Socket& listener, PortId port_id, const PacketHeader& h,
                   const platform::net::Endpoint& from);
    void set_up_from_peer(Socket& s, const PacketHeader& h);
    void establish(Socket& s);
    void peer_closed(Socket& s);

    void send_control(Socket& s, uint8_t control, int stream);
    void send_reset_to(PortId port, const platform::net::Endpoint& to);
    void send_ack(Socket& s, int stream);
    void transmit_packet(Socket& s, int stream, Packet& p);
    void send_step(Socket& s, int stream, SendMode mode);
    bool can_send_more(const Socket& s, int stream) const;
    static void update_sendable(const Connection& c, Stream& st);
    void queue_note(Socket& s, int stream);
    void run_notes();

    void receive_data(Socket& s, int stream, const PacketHeader& h, PacketPtr packet,
                      size_t length);
    void process_ack(Socket& s, int stream, const PacketHeader& h, bool has_payload);
    void retransmit_next_lost(Socket& s, int stream);
    void window_growth(Connection& c);
    void loss_step(Connection& c, LossKind kind);
    void after_read(Socket& s, int stream);
    int advertised_window(const Stream& st) const;
    void count_holes(Stream& st);
    void check_linger(Socket& s);

    void ack_pass();
    void timer_pass();
    void handshake_timer(Socket& s);
    void stream_timers(Socket& s, int stream);

    CoreOutput& out_;
    const platform::Clock& clock_;
    CoreConfig config_;
    PacketPool pool_;
    std::map<Handle, std::unique_ptr<Socket>> sockets_;
    std::map<PortId, Port> ports_;
    Handle next_handle_ = 1;
    uint32_t tick_ = 0;
    uint32_t last_ack_pass_ms_;
    uint32_t last_timer_pass_ms_;
    struct Note {
        Handle socket;
        int stream;
    };
    std::deque<Note> notes_;
};

}  // namespace halvex::rudp
