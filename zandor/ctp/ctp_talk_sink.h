// What a CTP connection needs of talk: somewhere to start and stop sending
// the microphone to its device. The talk part of the library plugs in an
// implementation (zandor/audio/shared_talkback.h); a manager without one
// never talks, so the connections need no sound system.
#pragma once

#include <cstdint>

#include "platform/base/net.h"

namespace zandor {

// Where a connection's talk goes: a connection the device opened (attached)
// talks on its alarm socket, any other one in datagrams to the device.
struct TalkRoute {
    bool attached = false;
    int alarm_fd = -1;
    platform::net::Endpoint peer;
};

// Contract: every call may come from any thread and returns without waiting
// for the sender. `Start` begins (or re-points) the talk of the connection
// `key` along `route`: 1 when it was added, 0 when it talks already or no
// sound capture can be prepared. `Stop` ends it: 1 when it was talking. The
// key is the connection's address and is only compared, never followed; a
// connection stops its talk before its sockets close and before it goes.
// `Shutdown` stops every talk and joins the sender.
class CtpTalkSink {
public:
    virtual ~CtpTalkSink() = default;
    virtual int32_t Start(const void* key, const TalkRoute& route) = 0;
    virtual int32_t Stop(const void* key) = 0;
    virtual void Shutdown() = 0;
};

}  // namespace zandor
