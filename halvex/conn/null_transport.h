// A byte stream that never delivers anything and swallows every send: the
// template for new transports and a stand-in where no peer is needed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "halvex/conn/link_transport.h"

namespace halvex::conn {

class NullTransport final : public LinkTransport {
public:
    TransportKind kind() const override { return TransportKind::kNone; }
    int send(std::span<const ConstBytes> pieces) override;
    // Waits the whole time-out (or until closed) and reports nothing.
    int wait_readable(uint32_t timeout_ms) override;
    int receive(std::span<uint8_t> buffer) override;
    void close() override;

    uint64_t bytes_sent() const { return bytes_sent_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable closed_cv_;
    bool closed_ = false;
    std::atomic<uint64_t> bytes_sent_{0};
};

}  // namespace halvex::conn
