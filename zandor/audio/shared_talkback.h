// The connection manager's talk: one CTalkback shared by all connections,
// made on the first talk start (8000 Hz, 16 bits, mono) and kept until the
// manager shuts it down, with one CTP talk target per talking connection.
// It is the talk sink the library's set-up gives the manager.
//
// All members may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/net.h"
#include "platform/media/sound/sound.h"
#include "zandor/audio/ctp_talk_target.h"
#include "common/talk/talkback.h"
#include "zandor/ctp/ctp_talk_sink.h"

namespace zandor {

class SharedTalkback final : public CtpTalkSink {
public:
    // Without a backend the process's system backend is used, reached only on
    // the first Start (so a manager that never talks opens no sound server).
    explicit SharedTalkback(platform::sound::SoundBackend* backend = nullptr);
    explicit SharedTalkback(platform::sound::SoundBackend& backend) : SharedTalkback(&backend) {}
    ~SharedTalkback() override;
    SharedTalkback(const SharedTalkback&) = delete;
    SharedTalkback& operator=(const SharedTalkback&) = delete;

    // Points the connection's target along `route` and adds it, making and
    // starting the talkback first when there is none. 1 when the target was
    // added (or the talkback was made now); 0 when it was registered
    // already, or when no sound capture can be prepared (nothing is kept
    // then).
    int32_t Start(const void* key, const TalkRoute& route) override;
    // 1 when the connection's target was registered and is removed; 0
    // otherwise (also without a talkback).
    int32_t Stop(const void* key) override;
    // Stops and deletes the talkback (the manager's destruction).
    void Shutdown() override;

    bool active() const;
    // Where the connection's talk goes, or nothing when it has no target.
    std::optional<CtpTalkTarget::Address> route_of(const void* key) const;

private:
    platform::sound::SoundBackend* const backend_;
    mutable std::mutex mutex_;
    std::unique_ptr<CTalkback> talkback_;
    // Targets stay while the talkback may send to them: a target is removed
    // from the talkback before it is erased.
    std::map<const void*, std::unique_ptr<CtpTalkTarget>> targets_;
};

}  // namespace zandor
