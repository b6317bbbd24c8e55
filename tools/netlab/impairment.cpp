/*
 * Simulates a network path on a clock the caller supplies. push decides a packet's fate and due
 * time and stores it in a queue sorted by that time; next_due_ms tells when to call pop_due, which
 * hands over what is due. In stream mode packets are only delayed, while otherwise they may also
 * be lost, doubled or swapped. The same seed and calls give the same results.
 */
#include "tools/netlab/impairment.h"

#include <algorithm>

namespace netlab {

PathCounters& PathCounters::operator+=(const PathCounters& o) {
    received += o.received;
    received_bytes += o.received_bytes;
    delivered += o.delivered;
    delivered_bytes += o.delivered_bytes;
    dropped += o.dropped;
    duplicated += o.duplicated;
    reordered += o.reordered;
    overflow += o.overflow;
    delay_total_ms += o.delay_total_ms;
    return *this;
}

ImpairedPath::ImpairedPath(const Impairment& impairment, uint64_t seed, PathMode mode,
                           size_t max_queued_bytes)
    : impairment_(impairment), mode_(mode), max_queued_bytes_(max_queued_bytes), rng_state_(seed) {}

// splitmix64: small, fast and the same on every platform.
uint64_t ImpairedPath::next_random() {
    uint64_t z = (rng_state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double ImpairedPath::next_unit() {
    // Keeps the top 53 bits, as many as a double holds exactly. The result is at least 0 and below
    // 1, so a probability of 0 never hits and 1 always does.
    return static_cast<double>(next_random() >> 11) * 0x1.0p-53;
}

// Advances the link's busy time, so call it once per accepted packet. At 1000 kbit/s, two packets
// of 1250 bytes pushed at 0 depart at 10 and 20 ms.
uint64_t ImpairedPath::schedule(size_t size, uint64_t now_ms, uint32_t jitter_draw) {
    uint64_t depart_ms = now_ms;
    if (impairment_.rate_kbps) {
        // Serialisation at the limited rate, in microseconds to keep small
        // packets from rounding to nothing; bits / kbit/s = ms.
        uint64_t start_us = std::max(now_ms * 1000, link_free_us_);
        link_free_us_ = start_us + static_cast<uint64_t>(size) * 8 * 1000 / impairment_.rate_kbps;
        depart_ms = (link_free_us_ + 999) / 1000;
    }
    int64_t delay = impairment_.delay_ms;
    if (impairment_.jitter_ms) {
        // A jitter of 5 gives a span of 11 and so an offset from -5 to 5.
        const uint64_t span = 2ull * impairment_.jitter_ms + 1;
        delay += static_cast<int64_t>(jitter_draw % span) - impairment_.jitter_ms;
    }
    return depart_ms + static_cast<uint64_t>(std::max<int64_t>(delay, 0));
}

void ImpairedPath::enqueue(uint64_t due_ms, Packet packet) {
    // The sequence number keeps packets with equal due times in the order they were queued.
    queue_.emplace(std::make_pair(due_ms, sequence_++), std::move(packet));
}

void ImpairedPath::push(Packet packet, uint64_t now_ms) {
    const size_t size = packet.bytes.size();
    counters_.received++;
    counters_.received_bytes += size;

    if (mode_ == PathMode::kStream) {
        uint64_t due = schedule(size, now_ms, static_cast<uint32_t>(next_random()));
        // Jitter must not reorder a stream: a packet due at 25 after one due at 30 is moved to 30.
        due = std::max(due, last_due_ms_);
        last_due_ms_ = due;
        counters_.delay_total_ms += due - now_ms;
        queued_bytes_ += size;
        enqueue(due, std::move(packet));
        return;
    }

    // Always four draws, whatever the outcome, so that decisions for later
    // packets do not depend on earlier ones.
    const double loss_draw = next_unit();
    const double duplicate_draw = next_unit();
    const double reorder_draw = next_unit();
    const auto jitter_draw = static_cast<uint32_t>(next_random());

    if (loss_draw < impairment_.loss) {
        counters_.dropped++;
        return;
    }
    const bool duplicate = duplicate_draw < impairment_.duplicate;
    const size_t copies = duplicate ? 2 : 1;
    if (queued_bytes_ + size * copies > max_queued_bytes_) {
        counters_.overflow++;
        return;
    }
    queued_bytes_ += size * copies;
    const uint64_t due = schedule(size, now_ms, jitter_draw);
    counters_.delay_total_ms += due - now_ms;

    std::optional<Held> overtaken;
    if (held_) {
        // A moved-from optional still counts as filled, hence the reset below.
        overtaken = std::move(held_);
        held_.reset();
    }
    if (duplicate) {
        counters_.duplicated++;
        enqueue(due, packet);
    }
    // A packet that overtakes is never held itself, so at most one waits at a time.
    if (!overtaken && reorder_draw < impairment_.reorder) {
        held_ = Held{due, due + impairment_.reorder_hold_ms, std::move(packet)};
    } else {
        enqueue(due, std::move(packet));
    }
    if (overtaken) {
        // Goes out right behind the packet that overtook it.
        counters_.reordered++;
        // With the held packet due at 50 and this one at 60, both leave at 60, the held one
        // second.
        enqueue(std::max(due, overtaken->due_ms), std::move(overtaken->packet));
    }
}

std::optional<uint64_t> ImpairedPath::next_due_ms() const {
    std::optional<uint64_t> due;
    if (!queue_.empty()) due = queue_.begin()->first.first;
    if (held_ && (!due || held_->release_ms < *due)) due = held_->release_ms;
    return due;
}

void ImpairedPath::pop_due(uint64_t now_ms, std::vector<Packet>& out) {
    // Queued first, so that it is sorted among the other due packets by its release time.
    if (held_ && held_->release_ms <= now_ms) {
        enqueue(held_->release_ms, std::move(held_->packet));
        held_.reset();
    }
    while (!queue_.empty() && queue_.begin()->first.first <= now_ms) {
        auto node = queue_.extract(queue_.begin());
        const size_t size = node.mapped().bytes.size();
        queued_bytes_ -= size;
        counters_.delivered++;
        counters_.delivered_bytes += size;
        out.push_back(std::move(node.mapped()));
    }
}

}  // namespace netlab
