// The remote-file source's open: file session, data connection, spool file
// and download thread; the rest of the table is the spool source's.
#include "zandor/session/remote_file_source.h"

#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_copy.h"
#include "common/recfile/play_reply.h"
#include "zandor/config/file_session.h"
#include "zandor/ctp/ctp_conn.h"
#include "zandor/session/media_exchange.h"

namespace zandor {

namespace net = platform::net;

namespace {

bool DevicePeer(const CCtpConn& conn, net::Endpoint* peer) {
    const CCtpConn* c = &conn;
    while (c->command_fd() < 0 && c->parent())
        c = c->parent();
    if (c->command_fd() < 0) return false;
    net::Socket borrowed(c->command_fd());
    auto endpoint = net::peer_endpoint(borrowed);
    borrowed.release();
    if (!endpoint) return false;
    *peer = *endpoint;
    return true;
}

void StopFileSession(CCtpConn& conn, const std::string& session_id) {
    std::string body = "-sessid " + session_id + "\r\n\r\n";
    conn.ExecCommand("stopfilesess", &body);
}

int Open(const char* file_name, void** handle) {
    if (!handle || !*handle || !file_name) return kCtpInvalidParameter;
    const auto* param = static_cast<const RemoteOpenParam*>(*handle);
    if (!param->connection) return kCtpInvalidParameter;
    CCtpConn& conn = *param->connection;

    char session_id[kFileSessionIdSize] = {};
    int32_t length = 0;
    if (const int32_t r = CtpOpenFileSession(conn, file_name, session_id, &length)) return r;
    // The id goes back into "playfile" and "stopfilesess": it must not change
    // them. Such a session cannot even be stopped.
    if (!CtpIsSafeValue(session_id)) return kCtpBadBody;

    auto state = std::make_unique<RemoteFileState>();
    const std::shared_ptr<CCtpConn> connection = param->connection;
    const std::string id = session_id;
    state->window = param->window;
    state->message = param->message;

    // From here on a failure ends the device's file session too.
    net::Endpoint peer;
    state->data_socket = net::tcp_socket();
    if (!DevicePeer(conn, &peer) || !state->data_socket ||
        net::connect_with_timeout(state->data_socket, peer,
                                  static_cast<uint32_t>(conn.timeout_ms())) != 0) {
        StopFileSession(conn, id);
        return kCtpHostDown;
    }

    // A failed exchange is not an error: the defaults stand.
    ParsePlayReply(std::string(), &state->info);
    MediaExchangeResult reply = MediaExchange(state->data_socket.fd(), "playfile",
                                              "-sessid " + id + "\r\n\r\n", kMediaReplyTimeoutMs);
    if (reply.code == 0) {
        ParsePlayReply(reply.body, &state->info);
        state->initial_bytes = std::move(reply.rest);
    }

    if (!CreateSpoolFile("ZPF", &state->spool_path, &state->spool_fd)) {
        state->data_socket.close();
        StopFileSession(conn, id);
        return ZKF_ERR_CANNOT_OPEN;
    }
    state->thread = std::make_unique<RemoteDownloadThread>(*state);
    bool started = true;
    try {
        state->thread->Start();
    } catch (const CThreadException&) {
        started = false;
    }
    if (!started) {
        state->thread.reset();
        StopFileSession(conn, id);
        return ZKF_ERR_CANNOT_OPEN;
    }
    // Close stops the device's session; the state keeps the connection.
    state->end_session = [connection, id] { StopFileSession(*connection, id); };
    *handle = state.release();
    return 0;
}

FileReaderOps MakeOps() {
    FileReaderOps ops = *GetSpoolSourceOps();
    ops.open = &Open;
    return ops;
}

}  // namespace

const FileReaderOps* GetRemoteFileSourceOps() {
    static const FileReaderOps ops = MakeOps();
    return &ops;
}

}  // namespace zandor
