// `KVP2pConnCreate` behind the C boundary: the road (or roads) that the link
// type asks for, and the connection made from the link that came up.
#pragma once

#include <functional>

#include "halvex/kvp2p.h"
#include "halvex/link/link_roads.h"

namespace halvex::link {

// Runs the roads of `link_type` (KVP2P_LINK_TYPE_*): LAN; UDP only; TCP
// only; anything else UDP and, when that ends with 105, TCP.
LinkOutcome make_link(const LinkRequest& request, int link_type, ClientState& state,
                      const LinkSettings& settings);

// What makes the link for create_connection: make_link unless replaced.
using LinkMaker = std::function<LinkOutcome(const LinkRequest& request, int link_type,
                                            ClientState& state, const LinkSettings& settings)>;
// Replaces it for the whole process (tests: a maker that fails in ways the
// roads cannot be made to); null restores make_link. A call already making
// its link keeps the maker it started with.
void set_link_maker(LinkMaker maker);

// The whole call: checks the arguments, makes the link and opens the
// connection on it. 0 and `*conn`, or the result code.
int create_connection(const char* server_host, const char* device_id, const char* user,
                      const char* password, P2pConnection** conn, int link_type);

}  // namespace halvex::link
