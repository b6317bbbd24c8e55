// Which port the client maps on its gateway, and the mappings it owns.
//
// The port is 20000 + the low 12 bits of the local address, for TCP and UDP
// alike (external port = internal port). A mapping of that port that points
// to this host (another internal port, or the same) is ours and is replaced;
// one that points to another host is left alone and the next port is tried,
// a few times. Every mapping added is remembered, so that the client removes
// exactly its own at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "halvex/link/upnp_gateway.h"

namespace halvex::link {

class PortMapper {
public:
    static constexpr int kPortsTried = 8;

    // The first port tried for `local_ip`.
    static uint16_t preferred_port(uint32_t local_ip, uint16_t base);

    // Maps one port for `local_ip` in both protocols, starting with the port
    // mapped last (if any), else the preferred one. The port, or nothing
    // when every port tried is taken by another host or refused.
    std::optional<uint16_t> map(UpnpGateway& gateway, uint32_t local_ip, uint16_t base);

    // Deletes every mapping this mapper added that still points where it was
    // made to point. Returns how many went.
    int unmap_all(UpnpGateway& gateway);

    struct Owned {
        uint16_t port = 0;
        MappingProtocol protocol = MappingProtocol::kNone;
        uint32_t client = 0;  // the internal client it maps to
        friend bool operator==(const Owned&, const Owned&) = default;
    };
    const std::vector<Owned>& owned() const { return owned_; }
    std::optional<uint16_t> mapped_port() const { return mapped_port_; }

private:
    bool try_port(UpnpGateway& gateway, uint32_t local_ip, uint16_t port);
    void remember(uint16_t port, MappingProtocol protocol, uint32_t client);
    void forget(uint16_t port, MappingProtocol protocol);

    std::vector<Owned> owned_;
    std::optional<uint16_t> mapped_port_;
};

}  // namespace halvex::link
