// CTalkback: sends the computer's microphone to devices.
//
// It captures 16-bit PCM in 960-byte blocks (60 ms at 8000 Hz mono) on a
// sender thread, encodes each block once per codec and hands the result to
// every target of that codec. Targets are grouped by codec (a group is never
// empty); the connection manager owns one talkback for all connections.
//
// The microphone is open only while there are targets: the sender starts the
// capture when the first target arrives and stops it when the last one goes
// (within one 200 ms wait).
//
// Calling order: Capture, StartSending, then AddTarget/RemoveTarget from any
// thread; StopSending and CloseCapture from the owner's thread (never from a
// target's Send). The destructor closes everything.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/talk/talk_target.h"
#include "platform/base/net.h"
#include "platform/base/sync.h"
#include "platform/media/sound/sound.h"

namespace talk {

inline constexpr uint32_t kTalkBlockBytes = 960;
inline constexpr uint32_t kTalkEncodeBufferBytes = 1024;
// The sender's longest wait, which bounds how late it notices a stop or a
// change of targets.
inline constexpr uint32_t kTalkWaitMs = 200;

class CTalkback {
public:
    explicit CTalkback(platform::sound::SoundBackend& backend);
    ~CTalkback();
    CTalkback(const CTalkback&) = delete;
    CTalkback& operator=(const CTalkback&) = delete;

    // Prepares capture of `rate_hz`, `bits`, `channels` PCM in a ring of
    // (bytes per second / 960) blocks and the datagram socket. False, with
    // nothing held, when the format gives no whole block per second, there is
    // no sound device or a capture is already prepared.
    bool Capture(uint32_t rate_hz, uint16_t bits, uint16_t channels);
    // Starts the sender thread; false without a prepared capture or when the
    // system refused the thread.
    bool StartSending();
    // Stops and joins the sender thread and forgets every target.
    void StopSending();
    // StopSending, then releases the capture and the datagram socket.
    void CloseCapture();

    // False when `target` is null or an equal target is registered.
    bool AddTarget(TalkTarget* target);
    // True when an equal target was registered and is removed.
    bool RemoveTarget(const TalkTarget& target);

    bool sending() const { return sender_.joinable(); }
    // Whether the microphone is open now.
    bool capturing() const { return capturing_.load(); }
    uint64_t blocks_captured() const { return blocks_captured_.load(); }
    uint32_t ring_blocks() const { return ring_blocks_; }

private:
    void SenderMain();
    void SendBlock();
    bool HasTargets();

    platform::sound::SoundBackend& backend_;
    std::unique_ptr<platform::sound::CaptureStream> capture_;
    uint32_t ring_blocks_ = 0;
    platform::net::Socket datagram_;

    // Sender thread only.
    std::array<uint8_t, kTalkBlockBytes> block_{};
    std::array<uint8_t, kTalkEncodeBufferBytes> encoded_{};

    std::thread sender_;
    std::atomic<bool> run_{false};
    platform::Event wake_{platform::ResetMode::kAuto};
    std::atomic<bool> capturing_{false};
    std::atomic<uint64_t> blocks_captured_{0};

    std::mutex mutex_;  // guards groups_
    std::vector<std::vector<TalkTarget*>> groups_;
};

}  // namespace talk
