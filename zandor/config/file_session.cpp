/*
 * Requests a file session for a path and has the reply's two keys written straight into the
 * caller's variables.
 */
#include "zandor/config/file_session.h"

#include "zandor/config/config_bodies.h"
#include "zandor/config/config_keys.h"
#include "zandor/config/config_run.h"

namespace zandor {

int32_t CtpOpenFileSession(CCtpConn& conn, const char* path, char (&session_id)[kFileSessionIdSize],
                           int32_t* length) {
    ConfigRequest request;
    if (int32_t r = BuildFileSession(path, &request)) return r;
    // The count of 2 given to RunQuery must match these entries.
    devtext::KeyTable table[] = {KeyChars("sessid", session_id), KeyInt("length", length)};
    std::string reply;
    return RunQuery(conn, request.name.c_str(), request.text, table, 2, 0, &reply);
}

}  // namespace zandor
