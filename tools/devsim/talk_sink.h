// The simulated device's talk sink: the client's microphone arrives as
// "playaudio" messages ("CMD playaudio CTP/1.0", a Content-Length header,
// then that many bytes of G.711 A-law), on any alarm channel of the CTP
// service (a connection the device opened towards the client talks there)
// and as datagrams to the device's UDP port of the CTP port's number (every
// other connection). The sink decodes each block, counts blocks and bytes and
// may write what it received, as A-law or as 16-bit PCM, to a file.
//
// A stream that breaks the message form is counted and ignored from there
// on; so is a datagram that is not one whole message. Nothing from the
// client can make the sink read or keep more than kTalkMessageLimit bytes per
// message or kTalkKeepBytes in all.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/net.h"
#include "tools/devsim/ctp_service.h"

namespace devsim {

// The largest message taken (header and block); a talk block is 480 bytes.
inline constexpr size_t kTalkMessageLimit = 64 * 1024;
// What the sink keeps for received() (about two minutes of talk); more is
// counted and written to the file, not kept.
inline constexpr size_t kTalkKeepBytes = 1024 * 1024;

struct TalkConfig {
    bool enabled = false;
    // UDP port of talk datagrams; -1: the CTP port's number.
    int32_t udp_port = -1;
    // Received sound goes here when set: A-law as received, or 16-bit
    // little-endian PCM with `file_pcm`.
    std::string file;
    bool file_pcm = false;
};

struct TalkReceived {
    uint64_t stream_blocks = 0;    // on alarm channels
    uint64_t datagram_blocks = 0;  // as datagrams
    uint64_t bytes = 0;            // A-law bytes, one per decoded sample
    uint64_t malformed = 0;        // broken streams and datagrams
    std::vector<uint8_t> alaw;     // the first kTalkKeepBytes, in arrival order
};

class TalkSink {
public:
    explicit TalkSink(TalkConfig config);
    ~TalkSink();
    TalkSink(const TalkSink&) = delete;
    TalkSink& operator=(const TalkSink&) = delete;

    // Opens the file and takes what arrives on `ctp`'s alarm channels
    // (before ctp.start). The sink must outlive the service's sessions.
    bool attach(CtpService& ctp, std::string* error);
    // Opens the UDP socket on the service's address (after ctp.start).
    bool start(std::string* error);
    void stop();

    uint16_t udp_port() const { return udp_port_; }
    TalkReceived received() const;
    // Waits until `done` holds over what was received (checked after every
    // block) or `timeout_ms` passed.
    bool wait(const std::function<bool(const TalkReceived&)>& done, uint32_t timeout_ms) const;
    // One line for a person: counts of blocks and bytes.
    std::string summary() const;

private:
    // Splits one alarm channel's bytes into messages.
    struct StreamReader {
        std::string buffer;
        bool broken = false;
    };

    void on_alarm_input(const CtpSession& session, const char* data, size_t bytes);
    void udp_loop();
    // Takes one whole message (header and body); false when it is not a
    // "playaudio" message of the exact form.
    bool take_message(std::string_view message, bool datagram);
    void take_block(const uint8_t* alaw, size_t bytes, bool datagram);

    const TalkConfig config_;
    CtpService* ctp_ = nullptr;
    platform::net::Socket udp_;
    uint16_t udp_port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread udp_thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    TalkReceived received_;
    std::map<const CtpSession*, StreamReader> readers_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
};

}  // namespace devsim
