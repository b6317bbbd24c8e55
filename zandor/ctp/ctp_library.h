// The library's current connection manager and the table of live connection
// handles behind the exported functions.
#pragma once

#include <memory>

#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_manager.h"

namespace zandor {

// Makes a manager with `options`, starts it and makes it the current one. A
// manager that was current before keeps running until process end. Null
// when the system refused the manager a thread; nothing changed then.
std::shared_ptr<CCtpConnManager> CtpInitLibrary(const CtpManagerOptions& options);
// Shuts the current manager down and clears it; false when none was current or
// when called on a library thread (which cannot join itself).
bool CtpUninitLibrary();
std::shared_ptr<CCtpConnManager> CtpCurrentManager();

// A new connection registered with the current manager (or standing alone
// without one) and entered in the handle table.
std::shared_ptr<CCtpConn> CtpCreateConnection();
// The live connection behind a handle; null for a handle the library does
// not hold.
std::shared_ptr<CCtpConn> CtpLookup(CtpConnection* handle);
// Registers a connection made elsewhere (for instance by a manager).
void CtpRegisterHandle(const std::shared_ptr<CCtpConn>& conn);
void CtpDestroyConnection(CtpConnection* handle);

}  // namespace zandor
