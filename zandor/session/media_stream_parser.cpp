/*
 * Collects stream bytes in a fixed buffer and hands out each packet once it is whole. Feed first
 * drops what is left of an oversize packet, then moves the unparsed rest to the front, fills up
 * the buffer and runs Parse. Parse loops until it needs more bytes.
 */
#include "zandor/session/media_stream_parser.h"

#include <algorithm>
#include <cstring>

namespace zandor {

// The skipped and oversize totals survive a reset.
void MediaStreamParser::Reset() {
    begin_ = 0;
    used_ = 0;
    skip_remaining_ = 0;
}

void MediaStreamParser::Consume(size_t count) {
    begin_ += count;
    if (begin_ == used_) begin_ = used_ = 0;
}

void MediaStreamParser::Feed(const uint8_t* data, size_t length) {
    while (length > 0) {
        if (skip_remaining_ > 0) {
            const size_t drop = static_cast<size_t>(std::min<uint64_t>(skip_remaining_, length));
            skip_remaining_ -= drop;
            skipped_bytes_ += drop;
            data += drop;
            length -= drop;
            continue;
        }
        if (begin_ > 0) {
            // An incomplete rest moves to the buffer start.
            std::memmove(buffer_.data(), buffer_.data() + begin_, used_ - begin_);
            used_ -= begin_;
            begin_ = 0;
        }
        // Parse leaves less than one packet that fits the buffer, so there is room for at least
        // one byte and the loop advances.
        const size_t take = std::min(length, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, data, take);
        used_ += take;
        data += take;
        length -= take;
        Parse();
    }
}

void MediaStreamParser::Parse() {
    for (;;) {
        const uint8_t* bytes = buffer_.data() + begin_;
        const size_t held = used_ - begin_;
        // Find the packet start (a trailing 0xAA may begin one).
        size_t start = 0;
        while (start + 1 < held &&
               !(bytes[start] == kStreamMagic0 && bytes[start + 1] == kStreamMagic1))
            ++start;
        // Without a start, everything held is dropped, except a last 0xAA whose 0x55 may come with
        // the next Feed.
        if (start + 1 >= held && !(held > 0 && bytes[held - 1] == kStreamMagic0)) start = held;
        if (start > 0) {
            skipped_bytes_ += start;
            Consume(start);
            continue;
        }
        if (held < kMediaHeaderBytes) return;
        const size_t total = kMediaHeaderBytes + GetBe16(bytes + 6);
        if (total > buffer_.size()) {
            // Cannot be held whole: drop it by its length.
            ++oversize_packets_;
            // With 100 bytes held of a 5012-byte packet, 100 go now and Feed drops the other 4912
            // as they arrive.
            const size_t here = std::min(total, held);
            skipped_bytes_ += here;
            skip_remaining_ = total - here;
            Consume(here);
            if (skip_remaining_ > 0) return;
            continue;
        }
        if (held < total) return;
        // The handler must not call Feed or Reset here, because Consume still has to step over
        // this packet.
        handler_.OnStreamPacket(bytes, total);
        Consume(total);
    }
}

}  // namespace zandor
