// Talk on a connection: its target in the manager's shared talkback.
#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_manager.h"

namespace zandor {

int32_t CCtpConn::StartTalk(CtpTalkSink& talk) {
    std::lock_guard lock(talk_mutex_);
    // Tested under the lock that StopTalk takes too, so a start and a stop of one connection
    // cannot overlap.
    if (state_.load() != kConnConnected) return 0;
    return talk.Start(this, TalkRoute{attached(), alarm_fd(), peer_endpoint()});
}

int32_t CCtpConn::StopTalk(CtpTalkSink& talk) {
    std::lock_guard lock(talk_mutex_);
    return talk.Stop(this);
}

void CCtpConn::StopManagerTalk() {
    // The locked pointer keeps the manager alive during the stop.
    auto manager = manager_.lock();
    if (manager && manager->talk()) StopTalk(*manager->talk());
}

int32_t CCtpConnManager::StartTalk(CCtpConn& conn) {
    // Lock order is the manager's talk_mutex_ first, then the connection's own.
    std::lock_guard lock(talk_mutex_);
    return talk_closed_ || !talk() ? 0 : conn.StartTalk(*talk());
}

int32_t CCtpConnManager::StopTalk(CCtpConn& conn) {
    return talk() ? conn.StopTalk(*talk()) : 0;
}

}  // namespace zandor
