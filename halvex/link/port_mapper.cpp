#include "halvex/link/port_mapper.h"

#include <algorithm>

namespace halvex::link {

namespace {
constexpr MappingProtocol kProtocols[] = {MappingProtocol::kTcp, MappingProtocol::kUdp};
constexpr uint32_t kLowBits = 0xFFF;
}  // namespace

uint16_t PortMapper::preferred_port(uint32_t local_ip, uint16_t base) {
    return static_cast<uint16_t>(base + (local_ip & kLowBits));
}

std::optional<uint16_t> PortMapper::map(UpnpGateway& gateway, uint32_t local_ip, uint16_t base) {
    const uint16_t first = mapped_port_.value_or(preferred_port(local_ip, base));
    for (int i = 0; i < kPortsTried; ++i) {
        const uint32_t port = first + static_cast<uint32_t>(i);
        if (port > 65535) break;
        if (try_port(gateway, local_ip, static_cast<uint16_t>(port))) {
            // The port given up for this one: what of it still points to us
            // goes; what another host took meanwhile stays.
            if (mapped_port_ && *mapped_port_ != port) {
                for (MappingProtocol p : kProtocols) {
                    const auto existing = gateway.mapping(*mapped_port_, p);
                    if (existing && existing->internal_client == local_ip) {
                        gateway.delete_mapping(*mapped_port_, p);
                    }
                    forget(*mapped_port_, p);
                }
            }
            mapped_port_ = static_cast<uint16_t>(port);
            return mapped_port_;
        }
    }
    return std::nullopt;
}

bool PortMapper::try_port(UpnpGateway& gateway, uint32_t local_ip, uint16_t port) {
    // Look at both protocols before touching either: a port that another
    // host holds in one of them is skipped whole.
    for (MappingProtocol p : kProtocols) {
        const auto existing = gateway.mapping(port, p);
        if (existing && existing->internal_client != local_ip) return false;
    }
    for (MappingProtocol p : kProtocols) {
        const auto existing = gateway.mapping(port, p);
        // Ours, but to another internal port: replace it. Ours as it is gets
        // added again (the gateway renews it).
        if (existing && existing->internal_port != port) gateway.delete_mapping(port, p);
        if (!gateway.add_mapping(port, p, local_ip)) {
            for (MappingProtocol undo : kProtocols) {
                if (undo == p) break;
                gateway.delete_mapping(port, undo);
                forget(port, undo);
            }
            return false;
        }
        remember(port, p, local_ip);
    }
    return true;
}

int PortMapper::unmap_all(UpnpGateway& gateway) {
    int removed = 0;
    for (const Owned& o : owned_) {
        // A mapping the gateway lost and another host took is not ours.
        const auto existing = gateway.mapping(o.port, o.protocol);
        if (!existing || existing->internal_client != o.client) continue;
        if (gateway.delete_mapping(o.port, o.protocol)) ++removed;
    }
    owned_.clear();
    mapped_port_.reset();
    return removed;
}

void PortMapper::remember(uint16_t port, MappingProtocol protocol, uint32_t client) {
    forget(port, protocol);
    owned_.push_back({port, protocol, client});
}

void PortMapper::forget(uint16_t port, MappingProtocol protocol) {
    std::erase_if(owned_, [&](const Owned& o) { return o.port == port && o.protocol == protocol; });
}

}  // namespace halvex::link
