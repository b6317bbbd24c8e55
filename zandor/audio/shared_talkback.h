// The connection manager's talk: one CTalkback shared by all connections,
// made on the first talk start (8000 Hz, 16 bits, mono) and kept until the
// manager shuts it down. CTPStartTalkback and CTPStopTalkback are thin calls
// of Start and Stop with the connection's own talk target.
//
// All members may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/base/net.h"
#include "platform/media/sound/sound.h"
#include "zandor/audio/ctp_talk_target.h"
#include "zandor/audio/talkback.h"

namespace zandor {

// Where a connection's talk goes: a connection the device opened (attached)
// talks on its alarm socket, any other one in datagrams to the device.
struct TalkRoute {
    bool attached = false;
    int alarm_fd = -1;
    platform::net::Endpoint peer;
};

class SharedTalkback {
public:
    // Without a backend the process's system backend is used, reached only on
    // the first Start (so a manager that never talks opens no sound server).
    explicit SharedTalkback(platform::sound::SoundBackend* backend = nullptr);
    explicit SharedTalkback(platform::sound::SoundBackend& backend) : SharedTalkback(&backend) {}
    ~SharedTalkback();
    SharedTalkback(const SharedTalkback&) = delete;
    SharedTalkback& operator=(const SharedTalkback&) = delete;

    // Points `target` along `route` and adds it, making and starting the
    // talkback first when there is none. 1 when the target was added (or the
    // talkback was made now); 0 when it was registered already, or when no
    // sound capture can be prepared (nothing is kept then).
    int32_t Start(CtpTalkTarget& target, const TalkRoute& route);
    // 1 when `target` was registered and is removed; 0 otherwise (also
    // without a talkback).
    int32_t Stop(const CtpTalkTarget& target);
    // Stops and deletes the talkback (the manager's destruction).
    void Shutdown();

    bool active() const;

private:
    platform::sound::SoundBackend* const backend_;
    mutable std::mutex mutex_;
    std::unique_ptr<CTalkback> talkback_;
};

}  // namespace zandor
