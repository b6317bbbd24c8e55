// The Internet gateway device that maps the client's listening port.
//
// Contract for implementations (the MiniUPnPc one below, a fake in tests):
// every call is one request to the gateway, made on the caller's thread; a
// failed request says so and changes nothing here. Calls on one object come
// from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace halvex::link {

enum class MappingProtocol : uint8_t { kNone = 0, kTcp, kUdp };

class UpnpGateway {
public:
    struct Mapping {
        uint32_t internal_client = 0;  // host order
        uint16_t internal_port = 0;
    };

    virtual ~UpnpGateway() = default;
    // The gateway's external IPv4 address (host order).
    virtual std::optional<uint32_t> external_address() = 0;
    // The mapping of `external_port`, or nothing when there is none (or the
    // gateway cannot say).
    virtual std::optional<Mapping> mapping(uint16_t external_port, MappingProtocol protocol) = 0;
    // Maps `port` outside to `internal_client`:`port`, with an empty
    // description and no lease limit.
    virtual bool add_mapping(uint16_t port, MappingProtocol protocol, uint32_t internal_client) = 0;
    virtual bool delete_mapping(uint16_t external_port, MappingProtocol protocol) = 0;
};

// Discovers UPnP devices (waiting `discover_ms`) and keeps the one whose
// description is served from `gateway_ip` when it is a valid Internet
// gateway device that says it is connected. Nothing otherwise.
std::unique_ptr<UpnpGateway> find_upnp_gateway(uint32_t gateway_ip, uint32_t discover_ms);

}  // namespace halvex::link
