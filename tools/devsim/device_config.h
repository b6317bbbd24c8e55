// What a simulated device is: its identity, its login, the faults it shows.
#pragma once

#include <cstdint>
#include <string>

namespace devsim {

// Faults of the CTP side; several may be on at once.
enum Fault : uint32_t {
    kFaultNone = 0,
    kFaultSilence = 1,          // never answer commands (login still works)
    kFaultSilentKeepAlive = 2,  // never answer "keepalive"
    kFaultSplitWrites = 4,      // write every reply and NOTIFY a few bytes at a time
    kFaultDoubleNotify = 8,     // two NOTIFY messages per write
    kFaultOversizeNotify = 16,  // a NOTIFY with a Content-Length beyond 5000 bytes first
    kFaultStopReading = 32,     // stop reading a connection once its login is done
};

struct DeviceConfig {
    // Identity (also the discovery reply and "cfgsvr -list").
    std::string name = "devsim";
    std::string serial = "DS0000000001";
    std::string software_version = "2.2.8";
    std::string hardware_version = "1.0";
    std::string model = "SIM-1";
    std::string release_time = "2026-01-01";
    int32_t device_type = 12;
    int32_t hardware_flags = 1;
    int32_t alarm_inputs = 1;
    int32_t alarm_outputs = 1;
    int32_t audio_channels = 1;
    int32_t video_channels = 1;

    // Login.
    std::string user = "admin";
    std::string password = "admin";
    int32_t rights = 3;
    // Client id the device accepts on "attachclt" (besides the ids it handed
    // out at login).
    std::string attach_id = "ATTACH0001";

    // CTP service.
    std::string bind_address = "127.0.0.1";
    uint16_t ctp_port = 8001;  // 0: an ephemeral port
    uint32_t faults = kFaultNone;
    uint32_t split_pause_ms = 2;
    // Pushed to every alarm channel every this many ms (0: never).
    uint32_t notify_every_ms = 0;
    std::string commands_file;  // extra canned replies

    // A device-initiated link: connect to this endpoint ("host:port") at
    // start with "sn" and "devid"; "newconn" connects back to it.
    std::string call_home;
    std::string device_id = "DEVID0001";

    // Discovery responder.
    bool discovery = false;
    std::string discovery_bind = "0.0.0.0";
    uint16_t discovery_port = 7999;
    std::string discovery_ip;  // the "ip" key; the bind address when empty
    int32_t discovery_devices = 1;
    bool discovery_duplicates = false;
    // Every simulated device answers a HELO, named or not (as careless
    // devices do; the searcher must filter).
    bool discovery_answer_all = false;
    uint32_t discovery_delay_ms = 0;
    // "p2pport" of replies (device i: + i); 0: the key is left out.
    uint16_t p2p_port = 0;
};

// Parses "a.b.c.d:port"; false when it is not one.
bool parse_endpoint(const std::string& text, uint32_t* ip, uint16_t* port);

}  // namespace devsim
