// The exported connection functions: look the handle up, then let the
// connection do the work. Nothing thrown inside ever crosses this boundary.
#include "halvex/conn/connection_registry.h"
#include "halvex/conn/exception_result.h"
#include "halvex/kvp2p.h"

namespace {

using halvex::conn::Connection;

// Runs `body` on the live connection of `handle`, or gives `bad_handle`.
// An exception ends the call with the library's failure code (never shown as
// a time-out).
template <typename Body>
int with_connection(P2pConnection* handle, int bad_handle, Body&& body) {
    try {
        const auto conn = halvex::conn::find_connection(handle);
        // The caller chooses this code because the receiving calls return it with its sign
        // flipped.
        if (!conn) return bad_handle;
        // `conn` holds its reference until the body has returned, so a destroy on another thread
        // cannot free the connection during the call.
        return body(*conn);
    } catch (...) {
        return halvex::conn::current_exception_result();
    }
}

// For the calls whose result is a yes or no (or a pointer): an exception is
// a no.
template <typename Result, typename Body>
Result with_connection_or(P2pConnection* handle, Result no, Body&& body) {
    // An unknown handle and an exception give the same `no`; the caller cannot tell them apart.
    try {
        const auto conn = halvex::conn::find_connection(handle);
        if (!conn) return no;
        return body(*conn);
    } catch (...) {
        return no;
    }
}

}  // namespace

extern "C" {

KVP2P_API int KVP2pConnDestroy(P2pConnection* conn) {
    try {
        // Looks the handle up without removing it, so that a call refused on the receive thread
        // leaves the connection registered and usable.
        const auto found = halvex::conn::find_connection(conn);
        if (!found) return KVP2P_ERR_BAD_HANDLE;
        // The receive thread cannot join itself.
        if (found->on_receive_thread()) return KVP2P_ERR_BAD_ARGUMENT;
        const auto removed = halvex::conn::unregister_connection(conn);
        // Two threads can both pass the lookup above, but only one removes the handle; the other
        // gets the bad-handle code here and never reaches destroy.
        if (!removed) return KVP2P_ERR_BAD_HANDLE;
        // The handle is already gone from the table, so no new call can start. Calls in progress
        // keep their own references, and the object is freed when the last of them ends.
        removed->destroy();
        return KVP2P_OK;
    } catch (...) {
        return halvex::conn::current_exception_result();
    }
}

KVP2P_API int KVP2pConnOpenChannel(P2pConnection* conn, int kind, int index, int ring_size,
                                   int max_record) {
    // 0 covers a bad handle and an exception as well, so it never tells the reason.
    return with_connection_or(
        conn, 0, [&](Connection& c) { return c.open_channel(kind, index, ring_size, max_record); });
}

KVP2P_API int KVP2pConnCloseChannel(P2pConnection* conn, int kind, int index) {
    return with_connection_or(conn, 0, [&](Connection& c) { return c.close_channel(kind, index); });
}

KVP2P_API int KVP2pConnGetInfo(P2pConnection* conn, KVP2pConnInfo* info) {
    return with_connection(conn, KVP2P_ERR_BAD_HANDLE,
                           [&](Connection& c) { return c.get_info(info); });
}

KVP2P_API void* KVP2pConnGetUserData(P2pConnection* conn) {
    // Null also stands for an unknown handle or an exception.
    return with_connection_or(conn, static_cast<void*>(nullptr),
                              [&](Connection& c) { return c.user_data(); });
}

KVP2P_API int KVP2pConnSetEventCallback(P2pConnection* conn, KVP2pEventCallback callback,
                                        void* user) {
    return with_connection(conn, KVP2P_ERR_BAD_HANDLE,
                           [&](Connection& c) { return c.set_event_callback(callback, user); });
}

KVP2P_API int KVP2pConnGetFrame(P2pConnection* conn, int channel, P2pFrameInfo* info,
                                unsigned int timeout_ms) {
    // 1 is a frame and 0 is none. The reference to the connection ends with this call, so the
    // frame's data then depends on the channel staying open until KVP2pConnReleaseFrame.
    return with_connection(conn, KVP2P_ERR_BAD_HANDLE,
                           [&](Connection& c) { return c.get_frame(channel, info, timeout_ms); });
}

KVP2P_API int KVP2pConnReleaseFrame(P2pConnection* conn, int channel, const P2pFrameInfo* info) {
    return with_connection(conn, KVP2P_ERR_BAD_HANDLE,
                           [&](Connection& c) { return c.release_frame(channel, info); });
}

KVP2P_API int KVP2pConnSendCommand(P2pConnection* conn, int channel, unsigned short command,
                                   const void* data, unsigned int length) {
    // A positive result is the request's sequence + 1, not KVP2P_OK.
    return with_connection(conn, KVP2P_ERR_BAD_HANDLE, [&](Connection& c) {
        return c.send_command(channel, command, data, length);
    });
}

KVP2P_API int KVP2pConnRecvResponse(P2pConnection* conn, int channel, const char** data,
                                    unsigned int* length, int* more, unsigned int timeout_ms) {
    // The flipped sign matches what recv_response does with its own argument and channel codes. An
    // exception still gives the library's failure code with its sign unchanged.
    return with_connection(conn, -int{KVP2P_ERR_BAD_HANDLE}, [&](Connection& c) {
        return c.recv_response(channel, data, length, more, timeout_ms);
    });
}

KVP2P_API int KVP2pConnReleaseResponse(P2pConnection* conn, int channel, const char* data) {
    return with_connection(conn, KVP2P_ERR_BAD_HANDLE,
                           [&](Connection& c) { return c.release_response(channel, data); });
}

KVP2P_API int KVP2pConnRecvStatus(P2pConnection* conn, int channel, unsigned int timeout_ms) {
    // Same sign rule as KVP2pConnRecvResponse; other results are the device's status or the
    // broken-link code.
    return with_connection(conn, -int{KVP2P_ERR_BAD_HANDLE},
                           [&](Connection& c) { return c.recv_status(channel, timeout_ms); });
}

KVP2P_API int KVP2pConnCommandWithCB(P2pConnection* conn, int channel, unsigned short command,
                                     const void* data, unsigned int length,
                                     KVP2pResponseCallback callback, void* user,
                                     unsigned int timeout_ms) {
    // The callback runs on the calling thread, inside this call, unlike the event callback, which
    // runs on the receive thread.
    return with_connection(conn, KVP2P_ERR_BAD_HANDLE, [&](Connection& c) {
        return c.command_with_callback(channel, command, data, length, callback, user, timeout_ms);
    });
}

KVP2P_API int KVP2pConnQuery(P2pConnection* conn, int channel, unsigned short command,
                             const void* data, unsigned int data_length, void* buffer,
                             unsigned int* length, unsigned int timeout_ms) {
    // `*length` goes in as the capacity and comes out as the bytes stored. A longer answer is cut
    // to fit and still returns KVP2P_OK.
    return with_connection(conn, KVP2P_ERR_BAD_HANDLE, [&](Connection& c) {
        return c.query(channel, command, data, data_length, buffer, length, timeout_ms);
    });
}

KVP2P_API int KVP2pConnExec(P2pConnection* conn, int channel, unsigned short command,
                            const void* data, unsigned int length, unsigned int timeout_ms) {
    // With a null callback the answer's bodies are dropped, yet the call still waits for the last
    // chunk or the first error status, so KVP2P_OK means the whole answer arrived.
    return with_connection(conn, KVP2P_ERR_BAD_HANDLE, [&](Connection& c) {
        return c.command_with_callback(channel, command, data, length, nullptr, nullptr,
                                       timeout_ms);
    });
}

}  // extern "C"
