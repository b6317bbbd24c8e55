// The settings commands over a link-library connection (command channel 0).
#pragma once

#include "halvex/kvp2p.h"
#include "veltro/settings/command_link.h"

namespace veltro::settings {

class P2pCommandLink final : public CommandLink {
public:
    // `conn` stays the caller's and must outlive this object.
    explicit P2pCommandLink(P2pConnection* conn) : conn_(conn) {}

    int exec(uint16_t code, std::span<const uint8_t> payload, uint32_t timeout_ms) override;
    int query(uint16_t code, std::span<const uint8_t> payload, std::vector<uint8_t>& answer,
              size_t capacity, uint32_t timeout_ms) override;

private:
    P2pConnection* conn_;
};

}  // namespace veltro::settings
