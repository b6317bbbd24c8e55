// The command handler of one P2P link (see p2p_answers.h). Private to the
// answers' files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "tools/devsim/media_clip.h"
#include "tools/devsim/p2p_answers.h"
#include "tools/devsim/p2p_media_stream.h"

namespace devsim {

struct P2pAnswers::Core {
    P2pAnswerConfig config;
    MediaClip live_clip;
    MediaClip playback_clip;
    bool has_live = false;
    bool has_playback = false;
    std::vector<uint8_t> picture;  // the snapshot's JPEG
    std::mutex mutex;
    std::map<int, std::shared_ptr<P2pDeviceState>> devices;
    std::atomic<uint64_t> commands{0}, answers{0}, talk_bytes{0}, ptz_steps{0}, video_frames{0},
        refused{0};

    uint32_t frame_ms() const { return config.fps > 0 ? 1000 / config.fps : 40; }
    int32_t recording_seconds() const;
    std::shared_ptr<P2pDeviceState> device(int index, const std::string& serial);
};

enum AnswerStatus : uint8_t {
    kStatusOk = 0,
    kStatusBadRequest = 3,  // a request of the wrong size
    kStatusNotFound = 4,    // no such recording
    kStatusUnknown = 255,   // a command the device does not know
};

class P2pAnswerHandler final : public P2pCommandHandler {
public:
    P2pAnswerHandler(std::shared_ptr<P2pAnswers::Core> core, const P2pLinkInfo& info,
                     P2pLinkSink& sink);
    ~P2pAnswerHandler() override;

    void on_command(const P2pRequest& request, P2pLinkSink& sink) override;
    void on_link_closed() override;

private:
    using Bytes = std::vector<uint8_t>;

    // The answer in chunks of the configured size (one empty chunk when
    // there is nothing to say).
    void answer(const P2pRequest& request, std::span<const uint8_t> payload,
                uint8_t status = kStatusOk);
    void refuse(const P2pRequest& request, uint8_t status);

    // Commands about settings and recordings (p2p_answers.cpp); false for a
    // code they do not know.
    bool settings_command(const P2pRequest& request);
    bool recordings_command(const P2pRequest& request);
    // Live media, playback and the snapshot (p2p_answers_media.cpp).
    bool media_command(const P2pRequest& request);

    void start_live_video();
    void start_live_audio();
    bool start_playback(const CmdPlayBackReq& entry);
    void stop_all();
    void event_timer();

    std::shared_ptr<P2pAnswers::Core> core_;
    std::shared_ptr<P2pDeviceState> device_;
    std::string serial_;
    P2pLinkSink& sink_;
    std::optional<P2pRequest> previous_;  // for stale answers

    std::unique_ptr<P2pMediaStream> live_video_;
    std::unique_ptr<P2pMediaStream> live_audio_;
    std::unique_ptr<P2pMediaStream> playback_video_;
    std::unique_ptr<P2pMediaStream> playback_audio_;
    std::atomic<bool> want_key_{false};
    uint16_t sequences_[4] = {};  // last media sequence of channels 0-3

    std::mutex timer_mutex_;
    std::condition_variable timer_wake_;
    bool timer_stop_ = false;
    std::thread timer_;
};

}  // namespace devsim
