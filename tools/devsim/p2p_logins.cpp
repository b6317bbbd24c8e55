/*
 * Keeps passwords by serial and refusal verdicts by session under one mutex. Entries are not
 * removed, so they last as long as the process.
 */
#include "tools/devsim/p2p_logins.h"

namespace devsim {

P2pLogins& P2pLogins::process() {
    static P2pLogins logins;
    return logins;
}

std::string P2pLogins::password(const std::string& serial, const std::string& initial) {
    std::lock_guard lock(mutex_);
    const auto it = passwords_.find(serial);
    return it == passwords_.end() ? initial : it->second;
}

void P2pLogins::set_password(const std::string& serial, const std::string& password) {
    std::lock_guard lock(mutex_);
    passwords_[serial] = password;
}

bool P2pLogins::refused_at_first(const halvex::wire::SessionId& session, uint32_t refuse_first) {
    std::lock_guard lock(mutex_);
    const auto it = judged_.find(session);
    // A repeated punch must find its old verdict before the count is looked at: with refuse_first
    // 1, each copy from the first session is refused and the second session passes.
    if (it != judged_.end()) return it->second;
    const bool refused = refused_ < refuse_first;
    if (refused) ++refused_;
    judged_[session] = refused;
    return refused;
}

}  // namespace devsim
