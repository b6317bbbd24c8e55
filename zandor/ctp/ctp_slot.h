// Request slots: how a command waits for its connection's readiness.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/sync.h"

namespace zandor {

class CCtpConn;

enum CtpSlotKind : uint32_t {
    kSlotReadable = 1,
    kSlotWritable = 2,
    kSlotException = 4,
    kSlotConnect = 8,       // a connect request (writable means connected)
    kSlotConnectBack = 16,  // waits for the device's "newconn" connection
};

enum CtpSlotState : uint32_t {
    kSlotStarted = 1,
    kSlotDone = 2,
    kSlotNotOwned = 8,        // `data` belongs to the caller
    kSlotCallerSending = 16,  // the waiting caller is sending the request itself
};

// Completion by callback (on the worker thread): (connection, timed out,
// readiness found, context).
using CtpRequestCallback = void (*)(CCtpConn* conn, bool timed_out, uint32_t flags, void* context);

struct CtpRequestSlot {
    CtpRequestSlot* next = nullptr;
    CtpRequestSlot* prev = nullptr;
    // On entry what to wait for (CtpSlotKind); on completion the readiness
    // found, 0 for a time-out or a cancellation.
    uint32_t kind = 0;
    const char* data = nullptr;  // request bytes still to send
    uint32_t length = 0;
    std::vector<char> owned;  // a copy of the data behind a busy connection
    void* context = nullptr;
    CtpRequestCallback callback = nullptr;
    platform::Event event{platform::ResetMode::kAuto};
    int32_t timeout_ms = 100;
    uint32_t start_tick = 0;
    uint32_t state = 0;
    uint64_t generation = 0;  // changes each time the slot is taken
    bool in_free_list = false;
    struct CtpSlotList* list = nullptr;  // the list that links it
};

// An intrusive list of slots (the free list, or a connection's pending list).
struct CtpSlotList {
    CtpRequestSlot* head = nullptr;
    CtpRequestSlot* tail = nullptr;

    bool empty() const { return head == nullptr; }
    void push_back(CtpRequestSlot* s) {
        s->list = this;
        s->next = nullptr;
        s->prev = tail;
        if (tail) {
            tail->next = s;
        } else {
            head = s;
        }
        tail = s;
    }
    void remove(CtpRequestSlot* s) {
        if (s->prev) {
            s->prev->next = s->next;
        } else if (head == s) {
            head = s->next;
        }
        if (s->next) {
            s->next->prev = s->prev;
        } else if (tail == s) {
            tail = s->prev;
        }
        s->next = s->prev = nullptr;
        s->list = nullptr;
    }
    bool contains(const CtpRequestSlot* s) const {
        for (const CtpRequestSlot* p = head; p; p = p->next) {
            if (p == s) return true;
        }
        return false;
    }
};

// A device's connect-back connection, handed from the network thread to the
// worker thread.
struct CtpHandOver {
    int socket = -1;
    char connection_id[24] = {};
};

}  // namespace zandor
