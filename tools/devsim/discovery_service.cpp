/*
 * Answers UDP search datagrams on behalf of one or more simulated devices. start() binds the
 * socket and launches one thread running loop(), which receives a request, decides which devices
 * it concerns and sends each one's reply_for() text back to the sender. stop() ends that thread
 * and closes the socket. Nothing here clears stopping_, so an object serves one start and stop
 * cycle.
 */
#include "tools/devsim/discovery_service.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/base/clock.h"
#include "platform/base/thread_start.h"

namespace devsim {

namespace net = platform::net;

namespace {
constexpr uint32_t kPollMs = 100;
constexpr size_t kDatagram = 512;
}  // namespace

DiscoveryService::DiscoveryService(DeviceConfig config) : config_(std::move(config)) {}

DiscoveryService::~DiscoveryService() {
    stop();
}

bool DiscoveryService::start(std::string* error) {
    auto ip = net::parse_ipv4(config_.discovery_bind);
    if (!ip) {
        *error = "bad discovery bind address " + config_.discovery_bind;
        return false;
    }
    socket_ = net::udp_socket();
    // Address reuse has to be set before the bind to have an effect on it.
    if (!socket_ || net::set_reuse(socket_, true) != 0 || net::set_broadcast(socket_, true) != 0 ||
        net::bind_to(socket_, {*ip, config_.discovery_port}) != 0) {
        *error = "cannot bind UDP " + config_.discovery_bind + ":" +
                 std::to_string(config_.discovery_port);
        return false;
    }
    // The port is read back from the socket because a configured port of 0 lets the system choose
    // one.
    port_ = net::local_endpoint(socket_)->port;
    if (!platform::TryStartThread(thread_, [this] { loop(); })) {
        *error = "the system refused a thread";
        socket_.close();
        return false;
    }
    return true;
}

void DiscoveryService::stop() {
    // The flag comes first so that the loop can end, and the join precedes the close because the
    // loop still uses the socket. An idle loop sees the flag within about 100 ms.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    socket_.close();
}

std::string DiscoveryService::serial_for(int index) const {
    // Device 0 keeps the plain serial; device 2 of "DS0000000001" becomes "DS0000000001-2".
    if (index == 0) return config_.serial;
    return config_.serial + "-" + std::to_string(index);
}

std::string DiscoveryService::reply_for(int index) const {
    const std::string ip =
        config_.discovery_ip.empty() ? config_.discovery_bind : config_.discovery_ip;
    char port_hex[16];
    // The CTP port is the hexadecimal value of the reply: 8001 is sent as 0x1F41.
    std::snprintf(port_hex, sizeof port_hex, "0x%X", config_.ctp_port);
    std::ostringstream r;
    // The index keeps devices apart: device 3 gets " 3" after its name, a MAC ending in 03 and
    // external port 8004. The MAC's last part repeats after 100 devices.
    r << "REPLY CTP/1.0\r\n"
      << "-name \"" << config_.name << (index ? " " + std::to_string(index) : "") << "\"\r\n"
      << "-sn " << serial_for(index) << "\r\n"
      << "intf: eth0\r\n"
      << "ip=" << ip << "\r\n"
      << "-netmask 255.255.255.0\r\n"
      << "-portctp " << port_hex << "\r\n"
      << "-mdns 10.0.0.53\r\n"
      << "sdns:8.8.4.4\r\n"
      << "-ddnsusr ddnsuser\r\n"
      << "-ddnsp ddnspass\r\n"
      << "-ddn cam.example.net\r\n"
      << "-gw 10.0.0.1\r\n"
      << "-mac 00:11:22:33:44:" << (index % 100 < 10 ? "0" : "") << index % 100 << "\r\n"
      << "-version " << config_.software_version << "\r\n"
      << "dhcpen=1\r\n"
      << "-extport " << (8001 + index) << "\r\n"
      << "-extip 203.0.113.7\r\n"
      << "-unknownkey whatever\r\n";
    if (config_.p2p_port != 0) r << "-p2pport " << (config_.p2p_port + index) << "\r\n";
    r << "\r\n";
    return r.str();
}

void DiscoveryService::loop() {
    char buffer[kDatagram + 1];
    while (!stopping_.load()) {
        if (net::poll_readable(socket_.fd(), kPollMs) <= 0) continue;
        net::Endpoint from;
        const ssize_t n = net::recv_from(socket_, buffer, kDatagram, &from);
        if (n <= 0) continue;
        // The buffer has one byte more than is received, so the terminator fits even after a full
        // 512-byte datagram.
        buffer[n] = '\0';
        std::string helo;
        // SEARCH leaves helo empty, which the loop below takes as a request to all devices.
        if (std::strncmp(buffer, "SEARCH ", 7) == 0) {
        } else if (std::strncmp(buffer, "HELO ", 5) == 0) {
            const char* end = std::strchr(buffer + 5, ' ');
            helo.assign(buffer + 5, end ? static_cast<size_t>(end - buffer - 5) : 0);
        } else {
            continue;
        }
        ++searches_;
        for (int i = 0; i < config_.discovery_devices; ++i) {
            if (!helo.empty() && !config_.discovery_answer_all && helo != serial_for(i)) continue;
            // The delay applies to each answering device in turn: with 50 ms the third reply
            // leaves after about 150 ms, and no new request is read meanwhile. Duplicates follow
            // each other without a pause.
            if (config_.discovery_delay_ms) platform::sleep_ms(config_.discovery_delay_ms);
            const std::string reply = reply_for(i);
            const int copies = config_.discovery_duplicates ? 2 : 1;
            for (int c = 0; c < copies; ++c) {
                if (net::send_to(socket_, reply.data(), reply.size(), from) > 0) ++replies_;
            }
        }
    }
}

}  // namespace devsim
