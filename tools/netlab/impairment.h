// The impairment core of the relay, without I/O: packets and a millisecond
// clock in, packets due for sending out. One `ImpairedPath` models one
// direction of a link.
//
// Datagram mode (UDP): each packet independently may be lost, duplicated,
// held back for reordering, delayed by `delay_ms` plus a uniform jitter of
// +-`jitter_ms` (jitter alone may also reorder datagrams, as on a real
// network), and queued behind a rate limit.
//
// Stream mode (TCP): bytes are never lost, duplicated or reordered; chunks
// get delay, jitter and the rate limit, and leave in the order they came
// (a chunk never overtakes an earlier one). Loss does not apply to a byte
// stream relayed in user space: the kernel's TCP below has already
// recovered every segment.
//
// The random draws come from a seeded generator in a fixed order (four per
// datagram, one per stream chunk), so a seed gives the same decisions for
// the same sequence of packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace netlab {

struct Impairment {
    uint32_t delay_ms = 0;
    uint32_t jitter_ms = 0;  // uniform in [-jitter_ms, +jitter_ms], never below 0 in all
    double loss = 0.0;       // probabilities, 0 to 1
    double duplicate = 0.0;
    double reorder = 0.0;            // held until the next datagram has gone out
    uint32_t reorder_hold_ms = 100;  // longest hold when no next datagram comes
    uint32_t rate_kbps = 0;          // 0: unlimited

    bool active() const {
        return delay_ms || jitter_ms || loss > 0 || duplicate > 0 || reorder > 0 || rate_kbps;
    }
};

enum class PathMode { kDatagrams, kStream };

struct PathCounters {
    uint64_t received = 0;  // packets offered
    uint64_t received_bytes = 0;
    uint64_t delivered = 0;  // packets handed out for sending (duplicates included)
    uint64_t delivered_bytes = 0;
    uint64_t dropped = 0;         // random loss
    uint64_t duplicated = 0;      // extra copies made
    uint64_t reordered = 0;       // held packets that a later one overtook
    uint64_t overflow = 0;        // refused because the queue was full
    uint64_t delay_total_ms = 0;  // delay given to accepted packets (rate queueing included)

    PathCounters& operator+=(const PathCounters& o);
};

struct Packet {
    uint64_t tag = 0;  // the I/O layer's routing key (a session), carried through
    std::vector<uint8_t> bytes;
};

class ImpairedPath {
public:
    ImpairedPath(const Impairment& impairment, uint64_t seed, PathMode mode,
                 size_t max_queued_bytes = 8u << 20);

    // Offers one packet received at `now_ms`. In datagram mode a full queue
    // refuses it (counted as overflow); stream mode always accepts, and the
    // caller stops reading while `queued_bytes` is high.
    void push(Packet packet, uint64_t now_ms);
    // When the next packet falls due; nothing while the path is empty.
    std::optional<uint64_t> next_due_ms() const;
    // Appends every packet due at `now_ms` to `out`, in sending order.
    void pop_due(uint64_t now_ms, std::vector<Packet>& out);

    size_t queued_bytes() const { return queued_bytes_; }
    bool empty() const { return queue_.empty() && !held_; }
    const PathCounters& counters() const { return counters_; }

private:
    struct Held {
        uint64_t due_ms;
        uint64_t release_ms;  // without a successor, goes out then
        Packet packet;
    };

    uint64_t next_random();
    double next_unit();  // [0, 1)
    uint64_t schedule(size_t size, uint64_t now_ms, uint32_t jitter_draw);
    void enqueue(uint64_t due_ms, Packet packet);

    Impairment impairment_;
    PathMode mode_;
    size_t max_queued_bytes_;
    uint64_t rng_state_;
    std::map<std::pair<uint64_t, uint64_t>, Packet> queue_;  // (due, sequence)
    uint64_t sequence_ = 0;
    std::optional<Held> held_;
    uint64_t link_free_us_ = 0;  // rate limit: when the link can start the next packet
    uint64_t last_due_ms_ = 0;   // stream mode: order is kept
    size_t queued_bytes_ = 0;
    PathCounters counters_;
};

}  // namespace netlab
