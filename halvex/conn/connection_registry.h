// The live connections of the process, by the handle given to callers.
//
// A handle is the address of its connection, but it is only ever looked up
// here, never dereferenced: a destroyed or foreign handle is refused with the
// bad-handle code instead of being read. A call in progress holds a reference
// to its connection, so destroying a connection from another thread never
// frees it under that call.
#pragma once

#include <netinet/in.h>

#include <memory>

#include "halvex/conn/connection.h"
#include "halvex/conn/link_transport.h"
#include "halvex/kvp2p.h"

namespace halvex::conn {

// Wraps an established link into a connection (command channel 0 open, the
// receive thread running) and registers it. Used by link set-up once a link
// is made. 0 and `*handle`; KVP2P_ERR_NO_MEMORY or KVP2P_ERR_INTERNAL (no
// thread) when the connection cannot be made.
int open_connection(std::unique_ptr<LinkTransport> transport, wire::LinkMode mode,
                    const sockaddr_in& peer, P2pConnection** handle,
                    const ConnectionOptions& options = {});
// As above; null when the connection cannot be made (tests).
P2pConnection* open_connection(std::unique_ptr<LinkTransport> transport, wire::LinkMode mode,
                               const sockaddr_in& peer, const ConnectionOptions& options = {});

std::shared_ptr<Connection> find_connection(const P2pConnection* handle);
// Removes the handle; the caller destroys what it gets.
std::shared_ptr<Connection> unregister_connection(const P2pConnection* handle);

}  // namespace halvex::conn
