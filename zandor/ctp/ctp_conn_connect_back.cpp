// A further connection that the device opens towards us on request, for
// connections that the device itself opened (it may sit behind a NAT).
#include <unistd.h>

#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_manager.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

namespace zandor {

int32_t CCtpConn::RequestConnectBack(int* fd) {
    *fd = -1;
    auto manager = manager_.lock();
    if (!attached_.load()) return kCtpInvalidParameter;
    if (!manager) return kCtpOtherError;
    const std::string id = CtpMakeConnectionId();
    {
        std::lock_guard lock(text_mutex_);
        newconn_id_ = id;
    }
    std::string text = "-conn_id " + id + "\r\n\r\n";
    if (const int32_t r = ExecCommand("newconn", &text)) return r;
    CtpRequestSlot* slot = manager->TakeSlot();
    if (!slot) return kCtpOtherError;
    slot->kind = kSlotConnectBack;
    slot->timeout_ms = kConnectBackTimeoutMs;
    manager->QueueRequest(this, slot);
    slot->event.wait();
    const uint32_t ready = slot->kind;
    manager->FreeSlot(slot);
    if (!(ready & kSlotConnectBack)) return kCtpTimeout;
    *fd = incoming_alarm_fd_.exchange(-1);
    return *fd >= 0 ? 0 : kCtpTimeout;
}

}  // namespace zandor
