/*
 * Discards what is sent after counting its bytes, and lets a reader wait on a condition that only
 * closing signals, so no data arrives.
 */
#include "halvex/conn/null_transport.h"

#include <cerrno>
#include <chrono>

namespace halvex::conn {

int NullTransport::send(std::span<const ConstBytes> pieces) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return -EBADF;
    }
    for (const auto& piece : pieces)
        bytes_sent_ += piece.size();
    return 0;
}

int NullTransport::wait_readable(uint32_t timeout_ms) {
    std::unique_lock lock(mutex_);
    // The predicate absorbs spurious wake-ups, and a close made before the wait began ends it at
    // once.
    closed_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return closed_; });
    return closed_ ? -EBADF : 0;
}

int NullTransport::receive(std::span<uint8_t>) {
    return kWouldBlock;
}

void NullTransport::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    closed_cv_.notify_all();
}

}  // namespace halvex::conn
