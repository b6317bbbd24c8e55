// One simulated device's P2P side.
//
// Its UDP socket (the "p2pport") carries LAN connect requests, punch
// packets, NAT probe answers and reliable UDP alike: a datagram whose first
// byte has bit 7 set belongs to the transport, anything else is a control
// packet. It registers with the rendezvous server and answers its offers:
// a UDP offer starts punching towards the client's candidates, a TCP offer
// (and a LAN request) a simultaneous open from a port of its own. Every
// link that comes up is handed to a `P2pLink` with a handler from the
// factory.
//
// Threads: the UDP thread (datagrams, punching, reliable-UDP accepts,
// reaping finished links), the registration thread, and one worker per TCP
// session while it opens; `stop` ends and joins them all.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "halvex/rudp/rudp.h"
#include "halvex/wire/link_candidate.h"
#include "halvex/wire/setup_packets.h"
#include "platform/base/net.h"
#include "tools/devsim/p2p_command_handler.h"
#include "tools/devsim/p2p_config.h"
#include "tools/devsim/p2p_link.h"
#include "tools/rendezvous/device_protocol.h"

namespace devsim {

struct P2pDeviceStats {
    int links_made = 0;
    int links_open = 0;
    int punches_refused = 0;
    bool registered = false;
};

class P2pDevice {
public:
    P2pDevice(P2pConfig config, int index, P2pCommandHandlerFactory factory);
    ~P2pDevice();
    P2pDevice(const P2pDevice&) = delete;
    P2pDevice& operator=(const P2pDevice&) = delete;

    // A closed reliable-UDP connection goes on sending for about a second;
    // the UDP socket under it stays open that long.
    static constexpr uint32_t kReliableLingerMs = 1200;

    bool start(std::string* error);
    // halt(), the linger when reliable UDP was used, release_socket().
    void stop();
    // Ends the threads and links; the UDP socket stays open.
    void halt();
    bool needs_linger() const;
    void release_socket();
    uint16_t udp_port() const { return port_; }
    const std::string& serial() const { return serial_; }
    P2pDeviceStats stats() const;

private:
    struct UdpSession {
        halvex::wire::SessionId session{};
        std::vector<halvex::wire::LinkCandidate> client;
        uint32_t started_ms = 0;
        uint32_t last_punch_ms = 0;
        std::optional<platform::net::Endpoint> proved_peer;
        std::string user;
    };
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    // UDP thread
    void udp_loop();
    void on_datagram(std::span<const uint8_t> datagram, platform::net::Endpoint from);
    void on_lan_request(std::span<const uint8_t> payload, platform::net::Endpoint from);
    void on_udp_punch(std::span<const uint8_t> datagram, platform::net::Endpoint from);
    void punch_towards_clients(uint32_t now);
    void accept_reliable();
    void send_probe();

    // Registration thread
    void registration_loop();
    void on_offer(const rendezvous::SessionTerms& offer, const platform::net::Socket& line);

    // A simultaneous open from a port of our own, on a worker.
    void open_tcp(halvex::wire::SessionId session, std::vector<halvex::wire::LinkCandidate> client,
                  platform::net::Socket listener, uint16_t port, P2pLinkKind kind);
    void spawn(std::function<void()> work);

    void add_link(std::unique_ptr<halvex::conn::LinkTransport> transport, P2pLinkKind kind,
                  platform::net::Endpoint peer, std::string user, P2pLink::Prove prove = {});
    PunchReply prove_on_stream(std::span<const uint8_t> packet, platform::net::Endpoint peer);
    std::vector<halvex::wire::LinkCandidate> local_candidates(uint16_t port) const;
    halvex::wire::ConnectionWord word_for(uint8_t mode, bool tcp, size_t first,
                                          size_t reflexive) const;

    const P2pConfig config_;
    const int index_;
    const std::string serial_;
    P2pCommandHandlerFactory factory_;

    platform::net::Socket udp_;
    uint16_t port_ = 0;
    halvex::rudp::OwnedSocket listener_;
    std::optional<platform::net::Endpoint> rendezvous_;
    std::optional<platform::net::Endpoint> probe_;
    std::atomic<uint32_t> mapped_ip_{0};
    std::atomic<uint16_t> mapped_port_{0};
    std::atomic<bool> probed_{false};
    std::atomic<bool> registered_{false};

    std::atomic<bool> stopping_{false};
    std::thread udp_thread_;
    std::thread registration_thread_;

    mutable std::mutex mutex_;
    std::vector<UdpSession> sessions_;
    std::vector<std::unique_ptr<P2pLink>> links_;
    std::list<Worker> workers_;
    int links_made_ = 0;
    int punches_refused_ = 0;
    bool had_reliable_links_ = false;
};

}  // namespace devsim
