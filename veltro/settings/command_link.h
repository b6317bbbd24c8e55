// How the settings bridge reaches its device: one command with its payload
// on command channel 0, and the device's answer.
//
// Contract for every implementation:
// - `exec` sends `code` with `payload` and waits up to `timeout_ms` for the
//   device's answer, whose bytes are not looked at. 0 on success, else the
//   device's nonzero status byte or a negative link result (time-out, broken
//   link, bad handle), unchanged.
// - `query` does the same and joins the answer into `answer`, keeping at most
//   `capacity` bytes (what does not fit is dropped). On failure `answer` is
//   left empty.
// - Both may be called from any thread; the bridge calls them on the thread
//   of the settings member.
// `P2pCommandLink` is the implementation over a link-library connection;
// tests use a fake that records what was sent and answers from a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace veltro::settings {

class CommandLink {
public:
    virtual ~CommandLink() = default;

    virtual int exec(uint16_t code, std::span<const uint8_t> payload, uint32_t timeout_ms) = 0;
    virtual int query(uint16_t code, std::span<const uint8_t> payload, std::vector<uint8_t>& answer,
                      size_t capacity, uint32_t timeout_ms) = 0;
};

}  // namespace veltro::settings
