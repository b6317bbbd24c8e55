/*
 * Turns one connect call into an open connection. create_connection copies the C arguments into a
 * LinkRequest, passes it with the settings to the current link maker, and opens a connection on
 * the transport that comes back. The maker is make_link, which picks the road, unless
 * set_link_maker has put another in its place. That choice is shared by the whole process and is
 * read and written under one mutex.
 */
#include "halvex/link/link_setup.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "halvex/conn/connection_registry.h"
#include "halvex/link/setup_results.h"
#include "halvex/wire/link_packets.h"
#include "platform/base/debug.h"

namespace halvex::link {

LinkOutcome make_link(const LinkRequest& request, int link_type, ClientState& state,
                      const LinkSettings& settings) {
    switch (link_type) {
        case KVP2P_LINK_TYPE_LAN:
            return link_on_lan(request, state, settings);
        case KVP2P_LINK_TYPE_UDP:
            return link_by_udp(request, state, settings);
        case KVP2P_LINK_TYPE_TCP:
            return link_by_tcp(request, state, settings);
        default: {
            // Only kNoLink lets TCP have its turn. A link, or any other failure, is returned as it
            // is, so a TCP result is seen only after UDP ended without a link.
            LinkOutcome udp = link_by_udp(request, state, settings);
            if (udp.result != setup_result::kNoLink) return udp;
            return link_by_tcp(request, state, settings);
        }
    }
}

namespace {

std::mutex g_maker_mutex;
LinkMaker g_maker = make_link;  // under the mutex

LinkMaker current_link_maker() {
    // Returning a copy means the lock is gone before the maker runs: a slow attempt does not hold
    // up set_link_maker, and a replacement cannot destroy the maker in use.
    std::lock_guard lock(g_maker_mutex);
    return g_maker;
}

}  // namespace

void set_link_maker(LinkMaker maker) {
    std::lock_guard lock(g_maker_mutex);
    // An empty maker is swapped for make_link, so g_maker always holds something that can be
    // called.
    g_maker = maker ? std::move(maker) : LinkMaker(make_link);
}

int create_connection(const char* server_host, const char* device_id, const char* user,
                      const char* password, P2pConnection** conn, int link_type) {
    if (conn == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    *conn = nullptr;
    if (device_id == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    LinkRequest request;
    request.server_host = server_host ? server_host : "";
    request.device_id = device_id;
    request.user = user ? user : "";
    request.password = password ? password : "";
    // What the punch packet cannot carry is refused before anything is sent.
    if (request.device_id.empty() || request.device_id.size() > wire::kDeviceIdSize ||
        request.user.size() > wire::kUserFieldSize) {
        return KVP2P_ERR_BAD_ARGUMENT;
    }
    const LinkSettings settings = link_settings();
    // The maker works on this call's own copy of the settings, so a change made during the attempt
    // does not reach it.
    LinkOutcome link = current_link_maker()(request, link_type, ClientState::instance(), settings);
    if (link.result != setup_result::kOk) {
        platform::debug_log("halvex: no link to %s (type %d): %d", device_id, link_type,
                            link.result);
        return link.result;
    }
    P2pConnection* handle = nullptr;
    const int opened =
        conn::open_connection(std::move(link.transport), link.mode, link.peer, &handle);
    // *conn is still null here, so a failure never leaves the caller with a handle.
    if (opened != KVP2P_OK) return opened;
    *conn = handle;
    return setup_result::kOk;
}

}  // namespace halvex::link
