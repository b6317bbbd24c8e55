// One medium that a device streams on a link (live video, live sound, a
// recording played back): a thread of its own takes frames from a source and
// sends them, paced at the medium's frame interval.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "tools/devsim/p2p_media_sender.h"

namespace devsim {

struct MediaFrame {
    std::span<const uint8_t> data;  // valid until the source is asked again
    uint32_t info = 0;              // the packets' info word (a time stamp in ms)
    uint8_t type = 0;               // 1 H.264, 2 G.711 A-law, ...
};

// Gives the next frame, or nothing when the medium ends.
using MediaSource = std::function<std::optional<MediaFrame>()>;

class P2pMediaStream {
public:
    // `interval_ms` 0: as fast as the link takes the frames.
    P2pMediaStream(P2pMediaSender sender, MediaSource source, uint32_t interval_ms);
    ~P2pMediaStream();
    P2pMediaStream(const P2pMediaStream&) = delete;
    P2pMediaStream& operator=(const P2pMediaStream&) = delete;

    void pause(bool paused);
    // Frames come `speed` times as often (1 to 16).
    void set_speed(int speed);
    // Stops and joins the thread; the stream sends nothing afterwards.
    void stop();
    bool ended() const;
    uint64_t frames_sent() const;

private:
    void run();

    P2pMediaSender sender_;
    MediaSource source_;
    const uint32_t interval_ms_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool paused_ = false;
    bool ended_ = false;
    int speed_ = 1;
    uint64_t frames_sent_ = 0;
    std::thread thread_;
};

}  // namespace devsim
