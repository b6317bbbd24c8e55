// `KVP2pConnCreate` behind the C boundary: the road (or roads) that the link
// type asks for, and the connection made from the link that came up.
#pragma once

#include "halvex/kvp2p.h"
#include "halvex/link/link_roads.h"

namespace halvex::link {

// Runs the roads of `link_type` (KVP2P_LINK_TYPE_*): LAN; UDP only; TCP
// only; anything else UDP and, when that ends with 105, TCP.
LinkOutcome make_link(const LinkRequest& request, int link_type, ClientState& state,
                      const LinkSettings& settings);

// The whole call: checks the arguments, makes the link and opens the
// connection on it. 0 and `*conn`, or the result code.
int create_connection(const char* server_host, const char* device_id, const char* user,
                      const char* password, P2pConnection** conn, int link_type);

}  // namespace halvex::link
