/*
 * Cuts a byte stream that arrives in arbitrary pieces into whole packets for the handler. Feed
 * fills a fixed buffer and calls Parse after each copy; Parse looks for the magic, takes the
 * length from the header and removes finished bytes through Consume. It leaves less than one
 * packet behind, so Feed has room to go on.
 */
#include "zandor/media/media_stream_parser.h"

#include <algorithm>
#include <cstring>

namespace zandor {

void MediaStreamParser::Reset() {
    used_ = 0;
    skip_remaining_ = 0;
}

void MediaStreamParser::Consume(size_t count) {
    std::memmove(buffer_.data(), buffer_.data() + count, used_ - count);
    used_ -= count;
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
        // Find the packet start.
        size_t start = 0;
        while (start + 1 < used_ &&
               !(buffer_[start] == kStreamMagic0 && buffer_[start + 1] == kStreamMagic1))
            ++start;
        // A last byte equal to kStreamMagic0 may begin a magic split between feeds, so it is kept;
        // otherwise all is dropped.
        if (start + 1 >= used_ && !(used_ > 0 && buffer_[used_ - 1] == kStreamMagic0))
            start = used_;
        if (start > 0) {
            skipped_bytes_ += start;
            Consume(start);
        }
        if (used_ < kMediaHeaderBytes) return;
        const size_t total = kMediaHeaderBytes + GetBe16(buffer_.data() + 6);
        if (total > buffer_.size()) {
            // Cannot be held whole: drop it by its length.
            ++oversize_packets_;
            const size_t here = std::min(total, used_);
            skipped_bytes_ += here;
            // With a total of 5000 and 1200 bytes held, Feed drops the other 3800.
            skip_remaining_ = total - here;
            Consume(here);
            if (skip_remaining_ > 0) return;
            continue;
        }
        if (used_ < total) return;
        // The pointer is into buffer_ and holds until Consume moves the bytes; the handler must
        // not call Feed or Reset, as used_ has to stay unchanged.
        handler_.OnStreamPacket(buffer_.data(), total);
        Consume(total);
    }
}

}  // namespace zandor
