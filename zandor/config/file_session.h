// Opening a file session on a device ("filesess"), for the remote-file
// source.
#pragma once

#include <cstdint>

#include "zandor/ctp/ctp_conn.h"

namespace zandor {

inline constexpr size_t kFileSessionIdSize = 20;

// Asks the device to serve `path`; on success `session_id` receives "sessid"
// (at most 19 characters) and `*length` the file's "length". 1002 for a path
// that cannot be formatted into the command.
int32_t CtpOpenFileSession(CCtpConn& conn, const char* path, char (&session_id)[kFileSessionIdSize],
                           int32_t* length);

}  // namespace zandor
