// Delivery of events and NOTIFY records to the global callback and the
// listener.
#pragma once

#include <cstdint>

#include "zandor/zandor_ctp.h"
#include "zandor/zandor_listener.h"

namespace zandor {

// Calls the global callback with (code, object); a non-zero return ends the
// delivery. Otherwise posts it to the listener, when one is set; else drops it.
void CtpFireEvent(int32_t code, void* object);

// Returns the callback's answer for (code, object), 0 when none is set; used
// for event 219, whose answer is a connection.
intptr_t CtpAskCallback(int32_t code, void* object);

// True when a callback or a listener is set (NOTIFY records are made only
// then).
bool CtpHasEventSink();

// Hands a NOTIFY record to the callback, then to the listener; a record that
// the callback handled, or that nobody takes, is freed here.
void CtpDeliverNotifyRecord(uint32_t kind, void* record);

ZkEventCallback CtpSetEventCallback(ZkEventCallback callback);
ZkEventListener* CtpSetEventListener(uint32_t message, ZkEventListener* listener);

}  // namespace zandor
