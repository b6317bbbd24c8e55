// The C++ listener interface of libzandor.so: a window of the caller's
// toolkit that receives the library's events as queued messages. C callers
// use ZKH_SetEventCallback (zandor_ctp.h) instead.
#pragma once

#include <stdint.h>

#include "zandor/zandor_ctp.h"

/* The listener window: events and NOTIFY records that the callback did not
   handle are posted to it with the message number given to
   ZKH_SetEventListener.
   Contract: `post` queues (message, code, object) for the listener's own
   thread and returns at once; it never runs the handler on the calling thread
   and never blocks. A NOTIFY record posted to it belongs to the handler,
   which frees it with ZKH_DefaultNotifyMessageHandler. */
class ZkEventListener {
public:
    virtual ~ZkEventListener() = default;
    virtual void post(uint32_t message, int32_t code, void* object) = 0;
};

/* Sets the listener and its message number (null: none); returns it. */
extern "C" ZANDOR_API ZkEventListener* ZKH_SetEventListener(uint32_t message,
                                                            ZkEventListener* listener);
