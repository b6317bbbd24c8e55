/*
 * Carries settings commands over a borrowed link-library connection and passes the library's
 * result codes on unchanged. Both calls answer a null connection themselves.
 */
#include "veltro/settings/p2p_command_link.h"

#include <algorithm>

namespace veltro::settings {

int P2pCommandLink::exec(uint16_t code, std::span<const uint8_t> payload, uint32_t timeout_ms) {
    if (!conn_) return KVP2P_ERR_BAD_HANDLE;
    return KVP2pConnExec(conn_, KVP2P_COMMAND_CHANNEL, code, payload.data(),
                         static_cast<unsigned int>(payload.size()), timeout_ms);
}

int P2pCommandLink::query(uint16_t code, std::span<const uint8_t> payload,
                          std::vector<uint8_t>& answer, size_t capacity, uint32_t timeout_ms) {
    // Cleared before the first return, so each failure leaves the answer empty.
    answer.clear();
    if (!conn_) return KVP2P_ERR_BAD_HANDLE;
    // A separate buffer keeps partial bytes of a failed query away from the caller.
    std::vector<uint8_t> buffer(capacity);
    auto length = static_cast<unsigned int>(capacity);
    const int result = KVP2pConnQuery(conn_, KVP2P_COMMAND_CHANNEL, code, payload.data(),
                                      static_cast<unsigned int>(payload.size()), buffer.data(),
                                      &length, timeout_ms);
    if (result != 0) return result;
    // `length` went in as the capacity and comes back as the answer's length; the limit stops a
    // larger value from padding the answer with zeros.
    buffer.resize(std::min<size_t>(length, capacity));
    answer = std::move(buffer);
    return 0;
}

}  // namespace veltro::settings
