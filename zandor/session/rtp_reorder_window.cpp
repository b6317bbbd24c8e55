/*
 * Hands out datagrams by sequence number and keeps early ones in places until the gap before them
 * closes. Push measures how far a packet lies ahead of expected_, then emits, stores or drops it.
 * ReleaseInOrder follows each packet that arrives on time, while GiveUpGap moves expected_ past
 * holes.
 */
#include "zandor/session/rtp_reorder_window.h"

#include <cstring>

#include "zandor/session/media_packet.h"

namespace zandor {

namespace {

// Past this many packets, a loss rate above a tenth restarts the counters.
constexpr uint64_t kCounterWindow = 100;

}  // namespace

void RtpReorderWindow::Reset() {
    started_ = false;
    waiting_ = 0;
    for (Place& p : places_)
        p.full = false;
}

void RtpReorderWindow::Emit(const uint8_t* packet, size_t length) {
    ++counters_.packets;
    counters_.bytes += length;
    // Clears all four counters, dropped included: at 101 packets the quotient is 10, so 11 lost
    // are enough.
    if (counters_.packets > kCounterWindow && counters_.lost > counters_.packets / 10)
        counters_ = Counters{};
    handler_.OnOrderedPacket(packet, length);
}

void RtpReorderWindow::ReleaseInOrder() {
    for (;;) {
        Place& p = PlaceOf(expected_);
        if (!p.full) return;
        p.full = false;
        --waiting_;
        ++expected_;
        Emit(p.bytes.data(), p.length);
    }
}

void RtpReorderWindow::GiveUpGap() {
    // Every waiting packet leaves in order; the holes between are lost.
    for (size_t step = 0; waiting_ > 0 && step < kReorderPlaces; ++step) {
        Place& p = PlaceOf(expected_);
        if (p.full) {
            p.full = false;
            --waiting_;
            Emit(p.bytes.data(), p.length);
        } else {
            ++counters_.lost;
        }
        ++expected_;
    }
}

void RtpReorderWindow::Push(const uint8_t* datagram, size_t length) {
    if (!datagram || length < kMediaHeaderBytes || length > kDatagramBytes) {
        ++counters_.dropped;
        return;
    }
    const uint16_t sequence = GetBe16(datagram + 2);
    if (!started_) {
        started_ = true;
        expected_ = sequence;
    }
    // The signed 16-bit difference carries over the wrap: expected 65534 and sequence 1 give 3.
    int16_t ahead = static_cast<int16_t>(sequence - expected_);
    if (ahead >= static_cast<int16_t>(kReorderPlaces)) {
        if (waiting_ > 0) GiveUpGap();
        // GiveUpGap has moved expected_, so the distance is taken anew; from 105, packet 112 is
        // now 7 ahead and can wait.
        ahead = static_cast<int16_t>(sequence - expected_);
        if (ahead >= static_cast<int16_t>(kReorderPlaces)) {
            // Nothing waits: start again at this packet.
            counters_.lost += static_cast<uint16_t>(ahead);
            expected_ = sequence;
            ahead = 0;
        }
    }
    if (ahead < 0) {
        ++counters_.dropped;
        return;
    }
    if (ahead == 0) {
        // The packet goes out straight from the caller's buffer; only early packets are copied.
        ++expected_;
        Emit(datagram, length);
        ReleaseInOrder();
        return;
    }
    Place& p = PlaceOf(sequence);
    if (p.full) {
        ++counters_.dropped;
        return;
    }
    p.full = true;
    p.length = static_cast<uint16_t>(length);
    std::memcpy(p.bytes.data(), datagram, length);
    ++waiting_;
}

}  // namespace zandor
