// The gateway through MiniUPnPc.
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <cstring>
#include <string>

#include "halvex/link/upnp_gateway.h"
#include "platform/base/debug.h"
#include "platform/base/net.h"

namespace halvex::link {

namespace {

// Every value other than kTcp, kNone included, comes out as "UDP".
const char* protocol_name(MappingProtocol p) {
    return p == MappingProtocol::kTcp ? "TCP" : "UDP";
}

// The host of a description URL ("http://host:port/path").
std::string url_host(const char* url) {
    if (url == nullptr) return {};
    std::string s(url);
    const auto scheme = s.find("://");
    if (scheme == std::string::npos) return {};
    s.erase(0, scheme + 3);
    const auto end = s.find_first_of(":/");
    return end == std::string::npos ? s : s.substr(0, end);
}

// Owns the list from upnpDiscover and frees it whole, so a node reached through get() is valid
// only while this object lives. Copying is deleted because two owners would free the same list.
class DeviceList {
public:
    explicit DeviceList(UPNPDev* list) : list_(list) {}
    ~DeviceList() {
        if (list_) freeUPNPDevlist(list_);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    UPNPDev* get() const { return list_; }

private:
    UPNPDev* list_;
};

class MiniupnpcGateway final : public UpnpGateway {
public:
    // Copies the structs but not the strings that `urls` points to: this object takes them over
    // and frees them in its destructor, so the caller must not call FreeUPNPUrls after this.
    MiniupnpcGateway(const UPNPUrls& urls, const IGDdatas& data) : urls_(urls), data_(data) {}
    ~MiniupnpcGateway() override { FreeUPNPUrls(&urls_); }
    MiniupnpcGateway(const MiniupnpcGateway&) = delete;
    MiniupnpcGateway& operator=(const MiniupnpcGateway&) = delete;

    std::optional<uint32_t> external_address() override {
        char ip[40] = {};
        if (UPNP_GetExternalIPAddress(urls_.controlURL, data_.first.servicetype, ip) !=
            UPNPCOMMAND_SUCCESS) {
            return std::nullopt;
        }
        return platform::net::parse_ipv4(ip);
    }

    std::optional<Mapping> mapping(uint16_t external_port, MappingProtocol protocol) override {
        const std::string port = std::to_string(external_port);
        // The library call below is not told the size of these buffers, so they must stay at least
        // as large as what it may write.
        char client[40] = {};
        char internal_port[16] = {};
        char description[96] = {};
        char enabled[8] = {};
        char lease[24] = {};
        if (UPNP_GetSpecificPortMappingEntry(urls_.controlURL, data_.first.servicetype,
                                             port.c_str(), protocol_name(protocol), nullptr, client,
                                             internal_port, description, enabled,
                                             lease) != UPNPCOMMAND_SUCCESS) {
            return std::nullopt;
        }
        const auto ip = platform::net::parse_ipv4(client);
        const long p = std::strtol(internal_port, nullptr, 10);
        // strtol gives 0 for text without digits, which is rejected here. The upper bound keeps
        // the cast exact: 65536 would otherwise turn into port 0.
        if (!ip || p <= 0 || p > 65535) return std::nullopt;
        return Mapping{*ip, static_cast<uint16_t>(p)};
    }

    bool add_mapping(uint16_t port, MappingProtocol protocol, uint32_t internal_client) override {
        const std::string p = std::to_string(port);
        const std::string client = platform::net::format_ipv4(internal_client);
        const int r =
            UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype, p.c_str(), p.c_str(),
                                client.c_str(), "", protocol_name(protocol), nullptr, "0");
        if (r != UPNPCOMMAND_SUCCESS) {
            platform::debug_log("halvex: UPnP refused %s %u: %d", protocol_name(protocol), port, r);
        }
        return r == UPNPCOMMAND_SUCCESS;
    }

    bool delete_mapping(uint16_t external_port, MappingProtocol protocol) override {
        const std::string p = std::to_string(external_port);
        return UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype, p.c_str(),
                                      protocol_name(protocol), nullptr) == UPNPCOMMAND_SUCCESS;
    }

private:
    UPNPUrls urls_;
    IGDdatas data_;
};

}  // namespace

std::unique_ptr<UpnpGateway> find_upnp_gateway(uint32_t gateway_ip, uint32_t discover_ms) {
    int error = 0;
    const DeviceList devices(upnpDiscover(static_cast<int>(discover_ms), nullptr, nullptr,
                                          UPNP_LOCAL_PORT_ANY, 0, 2, &error));
    for (UPNPDev* d = devices.get(); d != nullptr; d = d->pNext) {
        // A host that does not parse as IPv4 yields an empty optional, which never equals
        // `gateway_ip`. Testing this first means descriptions are fetched only from the wanted
        // address.
        if (platform::net::parse_ipv4(url_host(d->descURL)) != gateway_ip) continue;
        // Starts zeroed so that FreeUPNPUrls on the failure paths finds null pointers for whatever
        // was not filled in.
        UPNPUrls urls{};
        IGDdatas data{};
        char lan_address[64] = {};
        if (UPNP_GetIGDFromUrl(d->descURL, &urls, &data, lan_address, sizeof lan_address) != 1) {
            FreeUPNPUrls(&urls);
            continue;
        }
        // The gateway's calls all need the service type and the control URL, so both are checked
        // before the connection query is sent.
        if (data.first.servicetype[0] == '\0' || urls.controlURL == nullptr ||
            UPNPIGD_IsConnected(&urls, &data) != 1) {
            FreeUPNPUrls(&urls);
            continue;
        }
        // Ownership of the strings in `urls` moves to the gateway, so this path alone does not
        // free them.
        return std::make_unique<MiniupnpcGateway>(urls, data);
    }
    return nullptr;
}

}  // namespace halvex::link
