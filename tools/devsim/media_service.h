// The simulated device's live media sessions.
//
// On the CTP connection: "initsess" (a session id, the largest picture
// size), "stopsess", "reqiframe" (the next video frame is a key frame),
// "rotate" (set, or "-list"), "snapshot" (a small JPEG) and "require" with
// transport multicast (the group and port, then the stream to the group).
// "require" on a fresh TCP connection to the CTP port makes that connection
// the medium: the reply, then packets of the stream layout. "require" as a
// UDP datagram to the UDP port (by default the CTP port's number) streams
// RTP back to the datagram's sender; zero-byte datagrams are counted as the
// client's keep-alives. Video comes from an H.264 Annex-B file, sound is a
// G.711 A-law tone.
//
// Every streaming thread is owned by the service and joined by stop (and by
// "stopsess" for its session).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/net.h"
#include "tools/devsim/ctp_service.h"
#include "tools/devsim/media_clip.h"
#include "tools/devsim/media_generator.h"

namespace devsim {

struct MediaConfig {
    std::string clip_path;  // H.264 Annex-B; required for video
    GeneratorOptions generator;
    uint32_t send_interval_ms = 40;  // pause between video frames
    // UDP port of "require" datagrams; -1: the CTP port's number.
    int32_t udp_port = -1;
    std::string multicast_group = "239.77.0.1";
    uint16_t multicast_port = 17001;
    bool reply_max_size = true;  // "max_width"/"max_height" in "initsess"
    uint32_t max_width = 1280;
    uint32_t max_height = 720;
    std::string session_id_override;  // used as every "sessid" when set
    uint32_t udp_start_delay_ms = 0;  // before the first datagram of a stream
    std::string rotation = "none";
};

struct MediaCounters {
    std::atomic<int> sessions{0};
    std::atomic<int> stops{0};
    std::atomic<int> tcp_requires{0};
    std::atomic<int> udp_requires{0};  // datagrams, resends included
    std::atomic<int> multicast_requires{0};
    std::atomic<int> iframe_requests{0};
    std::atomic<int> keepalives{0};
    std::atomic<int> snapshots{0};
    std::atomic<int> rotations{0};
    std::atomic<int> streams{0};  // streams started
};

class MediaService {
public:
    explicit MediaService(MediaConfig config);
    ~MediaService();
    MediaService(const MediaService&) = delete;
    MediaService& operator=(const MediaService&) = delete;

    // Loads the clip and hooks the commands into `ctp` (before ctp.start).
    bool attach(CtpService& ctp, std::string* error);
    // Opens the UDP socket (after ctp.start, on its address).
    bool start(std::string* error);
    void stop();

    uint16_t udp_port() const { return udp_port_; }
    MediaCounters& counters() { return counters_; }
    const MediaClip& clip() const { return clip_; }
    // Senders of "require" datagrams and of keep-alives.
    std::vector<platform::net::Endpoint> udp_clients();
    std::vector<platform::net::Endpoint> keepalive_senders();
    std::string rotation();

private:
    struct Session {
        std::string id;
        int32_t channel = 0;
        std::string transport;
        std::atomic<bool> stopped{false};
        std::atomic<bool> want_key{false};
    };
    struct Stream {
        std::shared_ptr<Session> session;
        std::string media;
        std::thread thread;
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
    };

    bool handle(CtpSession& s, int fd, const std::string& name, const std::string& body);
    void stream_tcp(int fd, const std::shared_ptr<Session>& session, bool video);
    void udp_loop();
    void start_stream(const std::shared_ptr<Session>& session, const std::string& media,
                      platform::net::Endpoint to, bool multicast);
    // Sends frame after frame with `send` until told to stop or a send
    // fails.
    void run_stream(const std::shared_ptr<Session>& session, bool video, PacketLayout layout,
                    const std::atomic<bool>& stop, const std::function<bool(const Bytes&)>& send);
    std::shared_ptr<Session> find(const std::string& id);
    void stop_streams(const std::shared_ptr<Session>& session);
    void reap();

    MediaConfig config_;
    MediaClip clip_;
    CtpService* ctp_ = nullptr;
    bool ts_90khz_ = false;
    MediaCounters counters_;
    platform::net::Socket udp_;
    platform::net::Socket multicast_;
    uint16_t udp_port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread udp_thread_;

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;
    std::list<Stream> streams_;
    std::vector<platform::net::Endpoint> udp_clients_;
    std::vector<platform::net::Endpoint> keepalive_senders_;
    std::string rotation_;
    uint32_t next_session_ = 1;
};

}  // namespace devsim
