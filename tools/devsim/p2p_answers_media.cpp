// Live video and sound, playback of recordings, PTZ, talk and the snapshot.
#include <algorithm>

#include "common/p2precords/command_codes.h"
#include "common/p2precords/record_fields.h"
#include "platform/media/voice/voice_frame.h"
#include "tools/devsim/p2p_answer_handler.h"

namespace devsim {

namespace code = p2precords::code;

namespace {

constexpr uint8_t kFrameH264 = 1;
constexpr uint8_t kFrameAlaw = 2;
// These numbers also index sequences_, so that array must have a slot for the highest of them, 3.
constexpr uint8_t kLiveVideoChannel = 0;
constexpr uint8_t kLiveAudioChannel = 1;
constexpr uint8_t kPlaybackVideoChannel = 2;
constexpr uint8_t kPlaybackAudioChannel = 3;
// Sound frames of 40 ms: the kit's 4-byte header and 320 A-law samples.
constexpr uint32_t kSoundFrameMs = 2 * kAudioFrameMs;

// Decodes only when the payload has exactly the wire size of R; otherwise out stays untouched. The
// kPlayBack case relies on this to tell its two request forms apart by length.
template <class R>
bool take(const P2pRequest& request, R& out) {
    if (request.payload.size() != p2precords::wire_size<R>()) return false;
    p2precords::decode(request.payload, out);
    return true;
}

// The tone in 40 ms frames; `frames` 0: without end.
MediaSource tone(uint32_t frames) {
    struct State {
        std::vector<uint8_t> buffer;
        uint32_t index = 0;
    };
    // Held through a shared pointer, so copies of the returned source go on from one common
    // position instead of each starting at 0.
    auto state = std::make_shared<State>();
    return [state, frames]() -> std::optional<MediaFrame> {
        if (frames > 0 && state->index >= frames) return std::nullopt;
        auto& b = state->buffer;
        // Room for the header is reserved first and filled in after the samples, because the
        // header takes their length, which is the buffer size less the header.
        b.assign(platform::voice::kFrameHeaderBytes, 0);
        for (uint32_t half = 0; half < 2; ++half) {
            // Two consecutive tone parts make one frame: index 3 joins parts 6 and 7 and is
            // stamped 120 ms.
            const auto part = alaw_tone_frame(state->index * 2 + half);
            b.insert(b.end(), part.begin(), part.end());
        }
        platform::voice::write_frame_header(b.data(),
                                            b.size() - platform::voice::kFrameHeaderBytes);
        const uint32_t at = state->index++ * kSoundFrameMs;
        return MediaFrame{b, at, kFrameAlaw};
    };
}

}  // namespace

// A stream that is still running is kept, so a repeated start neither restarts the clip nor makes
// a second sender on the channel. Without a live clip no stream is made, yet the caller answers as
// usual.
void P2pAnswerHandler::start_live_video() {
    if (live_video_ && !live_video_->ended()) return;
    live_video_.reset();
    if (!core_->has_live) return;
    const auto core = core_;
    const uint32_t frame_ms = core->frame_ms();
    size_t index = 0;
    uint32_t count = 0;
    // The source captures this for want_key_, so the stream must be gone before the handler is.
    // The clip itself is kept alive by the captured core.
    MediaSource source = [this, core, frame_ms, index,
                          count]() mutable -> std::optional<MediaFrame> {
        const MediaClip& clip = core->live_clip;
        // exchange clears the flag as it reads it, so one key frame request causes one jump.
        if (want_key_.exchange(false)) index = clip.next_key(index);
        const ClipFrame& frame = clip.frames()[index];
        // Only the position wraps at the end of the clip; count keeps rising, so timestamps do not
        // jump back. With 50 frames of 40 ms, the 51st frame sent is clip frame 0 again, stamped
        // 2000.
        index = (index + 1) % clip.frames().size();
        ++core->video_frames;
        return MediaFrame{frame.annexb, count++ * frame_ms, kFrameH264};
    };
    const auto& c = core_->config;
    // The sequence counter belongs to the handler, so a stream started later on this channel is
    // handed the same counter. With fps at 0 the stream gets interval 0, while the timestamps
    // still advance by frame_ms.
    live_video_ = std::make_unique<P2pMediaStream>(
        P2pMediaSender(sink_, kLiveVideoChannel, &sequences_[kLiveVideoChannel], c.media_payload,
                       c.faults, c.fault_every),
        std::move(source), c.fps > 0 ? frame_ms : 0);
}

void P2pAnswerHandler::start_live_audio() {
    if (live_audio_ && !live_audio_->ended()) return;
    const auto& c = core_->config;
    live_audio_ = std::make_unique<P2pMediaStream>(
        P2pMediaSender(sink_, kLiveAudioChannel, &sequences_[kLiveAudioChannel], c.media_payload,
                       c.faults, c.fault_every),
        tone(0), c.fps > 0 ? kSoundFrameMs : 0);
}

// Returns false, leaving a running playback as it is, when the recording is unknown or there is no
// clip to play. Only the first device_word identifies a recording; the other fields of entry are
// not compared. Whichever recording is chosen, the same configured clip plays from its first
// frame.
bool P2pAnswerHandler::start_playback(const CmdPlayBackReq& entry) {
    const bool known = device_->with_records([&](P2pDeviceRecords& r) {
        return std::any_of(r.recordings.begin(), r.recordings.end(), [&](const CmdPlayBackReq& e) {
            return e.device_word[0] == entry.device_word[0];
        });
    });
    if (!known || !core_->has_playback) return false;
    // Both old streams end before new ones are made, so two senders never share a playback channel
    // and its sequence counter.
    playback_video_.reset();
    playback_audio_.reset();
    const auto core = core_;
    const uint32_t frame_ms = core->frame_ms();
    size_t index = 0;
    MediaSource video = [core, frame_ms, index]() mutable -> std::optional<MediaFrame> {
        const auto& frames = core->playback_clip.frames();
        if (index >= frames.size()) return std::nullopt;  // the recording ends
        const auto at = static_cast<uint32_t>(index) * frame_ms;
        return MediaFrame{frames[index++].annexb, at, kFrameH264};
    };
    const auto& c = core_->config;
    // The sound is given the length of the video, rounded down to whole 40 ms frames: 100 video
    // frames of 33 ms last 3300 ms and give 82 sound frames.
    const auto sound_frames =
        static_cast<uint32_t>(core->playback_clip.frames().size() * frame_ms / kSoundFrameMs);
    playback_video_ = std::make_unique<P2pMediaStream>(
        P2pMediaSender(sink_, kPlaybackVideoChannel, &sequences_[kPlaybackVideoChannel],
                       c.media_payload, c.faults, c.fault_every),
        std::move(video), c.fps > 0 ? frame_ms : 0);
    // At least one sound frame is asked for, since tone(0) would never end; a clip of a single 33
    // ms frame would otherwise come to 0.
    playback_audio_ = std::make_unique<P2pMediaStream>(
        P2pMediaSender(sink_, kPlaybackAudioChannel, &sequences_[kPlaybackAudioChannel],
                       c.media_payload, c.faults, c.fault_every),
        tone(std::max<uint32_t>(sound_frames, 1)), c.fps > 0 ? kSoundFrameMs : 0);
    return true;
}

// May be called repeatedly, as resetting an empty pointer does nothing.
void P2pAnswerHandler::stop_all() {
    live_video_.reset();
    live_audio_.reset();
    playback_video_.reset();
    playback_audio_.reset();
}

// Returns true when the command belongs to this group, even if it was refused or needs no answer;
// false means nothing was done and the caller still has to deal with it.
bool P2pAnswerHandler::media_command(const P2pRequest& request) {
    // On a wrong length this has already sent the refusal, so a caller that gets false must not
    // answer again.
    auto sized = [&](size_t n) {
        if (request.payload.size() == n) return true;
        refuse(request, kStatusBadRequest);
        return false;
    };
    auto pause_playback = [&](bool paused) {
        if (playback_video_) playback_video_->pause(paused);
        if (playback_audio_) playback_audio_->pause(paused);
    };
    auto speed = [&](int32_t times) {
        if (playback_video_) playback_video_->set_speed(times);
        if (playback_audio_) playback_audio_->set_speed(times);
    };
    // Reads four bytes without a check of its own, so it may be called only after sized(4) has
    // succeeded.
    auto value = [&] {
        return static_cast<int32_t>(platform::load_le32(request.payload.data()));
    };

    switch (request.command) {
        case code::kStartLiveVideo:
            if (sized(16)) {
                // The stream starts before the answer is sent, so media may reach the client ahead
                // of the answer.
                start_live_video();
                answer(request, {});
            }
            return true;
        case code::kStopLiveVideo:
            if (sized(0)) {
                live_video_.reset();
                answer(request, {});
            }
            return true;
        case code::kStartLiveAudio:
            if (sized(4)) {
                start_live_audio();
                answer(request, {});
            }
            return true;
        case code::kStopLiveAudio:
            if (sized(0)) {
                live_audio_.reset();
                answer(request, {});
            }
            return true;
        case code::kRequestIFrame:
            if (sized(8)) {
                // Only sets a flag; the live source acts on it when it produces its next frame.
                want_key_ = true;
                answer(request, {});
            }
            return true;
        // A payload of another length is dropped uncounted, without a refusal.
        case code::kPtzControl:
            // Not answered: the client does not wait.
            if (request.payload.size() == 16) ++core_->ptz_steps;
            return true;
        case code::kTalkData:
            core_->talk_bytes += request.payload.size();
            return true;
        case code::kStopTalk:
            if (sized(0)) answer(request, {});
            return true;
        case code::kSnapshot:
            if (sized(8)) answer(request, core_->picture);
            return true;
        case code::kPlayBack: {
            CmdPlayBackReq entry{};
            kcs_datetime at{};
            if (take(request, entry)) {
                // The comma operator sends the refusal and then returns true, marking the command
                // as handled.
                if (!start_playback(entry)) return refuse(request, kStatusNotFound), true;
            } else if (take(request, at)) {
                // From a time: the first recording of that day at or after it.
                const auto found = device_->with_records([&](P2pDeviceRecords& r) {
                    for (const auto& e : r.recordings) {
                        // Packs the date and time into one number that sorts by time, each factor
                        // being larger than the highest value of the field it makes room for.
                        // January 31 gives 1 * 32 + 31 = 63 and February 1 gives 2 * 32 + 1 = 65,
                        // so the later day stays larger.
                        const auto key = [](auto y, auto mo, auto d, auto h, auto mi, auto s) {
                            return ((((uint64_t{y} * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 60 +
                                   s;
                        };
                        if (key(e.year, e.mon, e.mday, e.hour, e.min, e.sec) >=
                            key(at.year, at.mon, at.mday, at.hour, at.min, at.sec)) {
                            // Returns a copy, usable after with_records ends. The first match in
                            // list order wins, which is the earliest one if the list is sorted by
                            // time.
                            return std::optional<CmdPlayBackReq>(e);
                        }
                    }
                    return std::optional<CmdPlayBackReq>();
                });
                // start_playback enters with_records itself, so it is called only after the search
                // has left it.
                if (!found || !start_playback(*found))
                    return refuse(request, kStatusNotFound), true;
            } else {
                return refuse(request, kStatusBadRequest), true;
            }
            return answer(request, {}), true;
        }
        case code::kPlayBackSelectTime: {
            CmdPlayBackReq entry{};
            if (!take(request, entry)) return refuse(request, kStatusBadRequest), true;
            if (!start_playback(entry)) return refuse(request, kStatusNotFound), true;
            return answer(request, {}), true;
        }
        case code::kSetPlayRate:
        case code::kSetXRate:
            if (sized(4)) {
                speed(value());
                answer(request, {});
            }
            return true;
        case code::kPauseOrReplay:
        case code::kPauseOrContinue:
            if (sized(4)) {
                // Zero pauses and any other value resumes; the request is answered even when
                // nothing is playing.
                pause_playback(value() == 0);
                answer(request, {});
            }
            return true;
        case code::kTerminatePlayBack:
        case code::kTerminatePlayback:
            // The two stop codes do the same work but differ in payload: 20 bytes for the first,
            // none for the second.
            if (request.command == code::kTerminatePlayBack ? sized(20) : sized(0)) {
                playback_video_.reset();
                playback_audio_.reset();
                answer(request, {});
            }
            return true;
        case code::kLocateAndPlayNew:
            if (sized(12)) answer(request, {});
            return true;
        case code::kPlaybackSelect:
            if (sized(4)) answer(request, {});
            return true;
        default:
            return false;
    }
}

}  // namespace devsim
