// The simulated device's firmware update service.
//
// It takes over the CTP service's port once the client told that service to
// stop ("exit" or "quit"), as a device's update daemon does, and serves one
// client at a time: messages "<WORD> <n>\r\n" followed by n bytes, answered
// by "REPLY <text>\n" lines:
//   CMD   "echo hello" is the probe; anything else is a command to run
//   FILE  "<name> <size>" starts a file
//   DATA  bytes of the current file
//   MD5   the 16-byte digest of the file's data; checked against what came
// Every thread is joined by stop().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/net.h"

namespace devsim {

class CtpService;

// Faults of the update service; several may be on at once.
enum UpdateFault : uint32_t {
    kUpdateNoFault = 0,
    kUpdateAbsent = 1,          // never listens: connections are refused
    kUpdateNoAnswer = 2,        // reads every message, answers none
    kUpdateRefuseProbe = 4,     // refuses the probe
    kUpdateRefuseFile = 8,      // refuses every FILE
    kUpdateRefuseCommand = 16,  // refuses every command but the probe
    kUpdateChatty = 32,         // "REPLY Continue" before each answer, written in pieces
};

struct UpdateConfig {
    std::string bind_address = "127.0.0.1";
    uint32_t faults = kUpdateNoFault;
};

struct ReceivedFile {
    std::string name;
    uint32_t announced_size = 0;
    std::string data;
};

class UpdateService {
public:
    explicit UpdateService(UpdateConfig config);
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // Arranges the take-over of `ctp`'s port; call before ctp.start(). The
    // CTP service must outlive this service's stop().
    void attach(CtpService& ctp);
    void stop();

    // The port it listens on, 0 before the take-over.
    uint16_t port() const { return port_.load(); }
    // Waits until the service listens (or stays absent); false after `ms`.
    bool wait_started(uint32_t ms);

    // What came, for tests.
    int probes() const;
    std::vector<ReceivedFile> files() const;    // files whose digest matched
    std::vector<std::string> commands() const;  // commands other than the probe
    int digest_mismatches() const;

private:
    void take_over();
    void serve(platform::net::Socket client);
    // One message of the client; false when the link is to be dropped.
    bool handle(platform::net::Socket& client, const std::string& word, const std::string& data);
    void reply(platform::net::Socket& client, const std::string& text);

    UpdateConfig config_;
    CtpService* ctp_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<uint16_t> port_{0};
    std::thread worker_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_requested_ = false;  // the CTP service was told to stop
    bool started_ = false;
    int probes_ = 0;
    int mismatches_ = 0;
    std::vector<ReceivedFile> files_;
    std::vector<std::string> commands_;
    ReceivedFile current_;
    bool has_current_ = false;
};

}  // namespace devsim
