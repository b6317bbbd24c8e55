/*
 * Moves microphone sound to the registered targets: one thread reads a block, then encodes and
 * sends it while the target list is locked. AddTarget and RemoveTarget change that list from other
 * threads and set wake_, so that a sender waiting on it looks again early. The lock covers only
 * the list. The capture stream and the socket may therefore be released only once the sender is
 * joined, the order CloseCapture keeps.
 */
#include "common/talk/talkback.h"

#include <algorithm>

#include "platform/base/debug.h"
#include "platform/base/thread_start.h"

namespace talk {

using platform::sound::ReadResult;

CTalkback::CTalkback(platform::sound::SoundBackend& backend) : backend_(backend) {}

CTalkback::~CTalkback() {
    CloseCapture();
}

bool CTalkback::Capture(uint32_t rate_hz, uint16_t bits, uint16_t channels) {
    if (capture_) return false;
    platform::sound::CaptureOptions options;
    options.format = {rate_hz, bits, channels};
    options.block_bytes = kTalkBlockBytes;
    // At 8000 Hz, 16 bits, mono this is 16000 / 960 = 16 blocks, about one second of sound; below
    // 960 bytes per second it is 0 and refused.
    options.ring_blocks = options.format.bytes_per_second() / kTalkBlockBytes;
    if (options.ring_blocks == 0 || !platform::sound::format_supported(options.format)) {
        return false;
    }
    platform::net::Socket datagram = platform::net::udp_socket();
    if (!datagram) return false;
    auto capture = backend_.open_capture(options);
    if (!capture) return false;
    // Members are set only once both socket and stream exist, so a failure above leaves the object
    // unchanged.
    capture_ = std::move(capture);
    ring_blocks_ = options.ring_blocks;
    datagram_ = std::move(datagram);
    return true;
}

bool CTalkback::StartSending() {
    if (!capture_) return false;
    if (sender_.joinable()) return true;
    // Set before the thread exists; SenderMain could otherwise read false and end at once.
    run_.store(true);
    if (platform::TryStartThread(sender_, [this] { SenderMain(); })) return true;
    run_.store(false);
    return false;
}

void CTalkback::StopSending() {
    if (sender_.joinable()) {
        run_.store(false);
        wake_.set();
        sender_.join();
    }
    // The sender is gone by now, but AddTarget may still run on another thread.
    std::lock_guard lock(mutex_);
    groups_.clear();
}

void CTalkback::CloseCapture() {
    StopSending();
    capture_.reset();
    ring_blocks_ = 0;
    datagram_.close();
}

bool CTalkback::AddTarget(TalkTarget* target) {
    if (target == nullptr) return false;
    {
        std::lock_guard lock(mutex_);
        const uint32_t codec = target->CodecId();
        // The first target stands for its group's codec, and equal targets are looked for in that
        // group only.
        auto group = std::find_if(groups_.begin(), groups_.end(),
                                  [codec](const auto& g) { return g.front()->CodecId() == codec; });
        if (group == groups_.end()) {
            groups_.push_back({target});
        } else {
            for (TalkTarget* registered : *group) {
                if (target->Equals(*registered)) return false;
            }
            group->push_back(target);
        }
    }
    wake_.set();
    return true;
}

bool CTalkback::RemoveTarget(const TalkTarget& target) {
    bool removed = false;
    {
        std::lock_guard lock(mutex_);
        const uint32_t codec = target.CodecId();
        for (auto group = groups_.begin(); group != groups_.end() && !removed; ++group) {
            if (group->front()->CodecId() != codec) continue;
            auto found = std::find_if(group->begin(), group->end(),
                                      [&](TalkTarget* t) { return target.Equals(*t); });
            if (found == group->end()) continue;
            group->erase(found);
            // An emptied group must go: front() is called on groups unchecked, and HasTargets
            // counts groups, not targets.
            if (group->empty()) groups_.erase(group);
            removed = true;
        }
    }
    if (removed) wake_.set();
    return removed;
}

bool CTalkback::HasTargets() {
    std::lock_guard lock(mutex_);
    return !groups_.empty();
}

void CTalkback::SenderMain() {
    // Does nothing when the capture is already stopped, so each idle turn may call it.
    auto close_microphone = [this] {
        if (!capturing_.load()) return;
        capture_->stop();
        capturing_.store(false);
    };
    while (run_.load()) {
        if (!HasTargets()) {
            close_microphone();
            wake_.wait(kTalkWaitMs);
            continue;
        }
        if (!capturing_.load()) {
            if (!capture_->start()) {
                // No device now: try again after a wait, never in a spin.
                wake_.wait(kTalkWaitMs);
                continue;
            }
            capturing_.store(true);
        }
        switch (capture_->read_block(block_.data(), kTalkWaitMs)) {
            case ReadResult::kBlock:
                blocks_captured_.fetch_add(1);
                SendBlock();
                break;
            case ReadResult::kTimeout:
                break;
            case ReadResult::kStopped:
                // Only the flag is cleared, so the next turn starts the stream again if targets
                // remain.
                capturing_.store(false);
                break;
            case ReadResult::kFailed:
                platform::debug_log("talk: capture device failed, reopening");
                close_microphone();
                wake_.wait(kTalkWaitMs);
                break;
        }
    }
    close_microphone();
}

// The lock is held through Encode and Send, so RemoveTarget cannot return while its target is in
// use. A slow Send delays callers of AddTarget and RemoveTarget.
void CTalkback::SendBlock() {
    std::lock_guard lock(mutex_);
    for (const auto& group : groups_) {
        const int32_t encoded = group.front()->Encode(block_.data(), kTalkBlockBytes,
                                                      encoded_.data(), kTalkEncodeBufferBytes);
        if (encoded <= 0) continue;
        // Keeps the sent length inside encoded_: a returned 1100 becomes 1024.
        const auto length = std::min(static_cast<uint32_t>(encoded), kTalkEncodeBufferBytes);
        for (TalkTarget* target : group)
            target->Send(datagram_, encoded_.data(), length);
    }
}

}  // namespace talk
