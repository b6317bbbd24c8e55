/*
 * Offers each event or NOTIFY record to a process-wide callback first and posts it to the listener
 * when the callback is absent or returns 0. The callback is an atomic pointer, loaded once per
 * delivery so that test and call use the same value; the listener and its message number share a
 * mutex, so a post cannot mix an old number with a new listener.
 */
#include "zandor/ctp/ctp_events.h"

#include <atomic>
#include <mutex>

#include "zandor/ctp/ctp_notify.h"

namespace zandor {

namespace {

std::atomic<ZkEventCallback> g_callback{nullptr};

// Posting happens under the lock, so a listener that is being replaced is
// not used after ZKH_SetEventListener returns; posting only queues.
std::mutex g_listener_mutex;
ZkEventListener* g_listener = nullptr;
uint32_t g_listener_message = 0;

bool post_to_listener(int32_t code, void* object) {
    std::lock_guard lock(g_listener_mutex);
    if (!g_listener) return false;
    g_listener->post(g_listener_message, code, object);
    return true;
}

}  // namespace

void CtpFireEvent(int32_t code, void* object) {
    if (ZkEventCallback cb = g_callback.load()) {
        if (cb(code, object) != 0) return;
    }
    post_to_listener(code, object);
}

intptr_t CtpAskCallback(int32_t code, void* object) {
    ZkEventCallback cb = g_callback.load();
    return cb ? cb(code, object) : 0;
}

bool CtpHasEventSink() {
    if (g_callback.load()) return true;
    std::lock_guard lock(g_listener_mutex);
    return g_listener != nullptr;
}

void CtpDeliverNotifyRecord(uint32_t kind, void* record) {
    if (ZkEventCallback cb = g_callback.load()) {
        if (cb(static_cast<int32_t>(kind), record) != 0) {
            CtpFreeNotifyRecord(kind, record);
            return;
        }
    }
    // A posted record is not freed here: its receiver has to release it, for instance through
    // ZKH_DefaultNotifyMessageHandler.
    if (!post_to_listener(static_cast<int32_t>(kind), record)) CtpFreeNotifyRecord(kind, record);
}

// Returns the callback that was set before, whereas CtpSetEventListener returns the listener just
// set.
ZkEventCallback CtpSetEventCallback(ZkEventCallback callback) {
    return g_callback.exchange(callback);
}

ZkEventListener* CtpSetEventListener(uint32_t message, ZkEventListener* listener) {
    std::lock_guard lock(g_listener_mutex);
    g_listener = listener;
    g_listener_message = message;
    return listener;
}

}  // namespace zandor
