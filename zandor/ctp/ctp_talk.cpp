// Talk on a connection: its target in the manager's shared talkback.
#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_manager.h"

namespace zandor {

int32_t CCtpConn::StartTalk(SharedTalkback& talk) {
    std::lock_guard lock(talk_mutex_);
    if (state_.load() != kConnConnected) return 0;
    return talk.Start(talk_target_, TalkRoute{attached(), alarm_fd(), peer_endpoint()});
}

int32_t CCtpConn::StopTalk(SharedTalkback& talk) {
    std::lock_guard lock(talk_mutex_);
    return talk.Stop(talk_target_);
}

void CCtpConn::StopManagerTalk() {
    if (auto manager = manager_.lock()) StopTalk(manager->talk());
}

int32_t CCtpConnManager::StartTalk(CCtpConn& conn) {
    std::lock_guard lock(talk_mutex_);
    return talk_closed_ ? 0 : conn.StartTalk(talk_);
}

int32_t CCtpConnManager::StopTalk(CCtpConn& conn) {
    return conn.StopTalk(talk_);
}

}  // namespace zandor
