// The exported start-up and set-up functions. Nothing thrown inside ever
// crosses this boundary.
#include "halvex/conn/exception_result.h"
#include "halvex/kvp2p.h"
#include "halvex/link/client_state.h"
#include "halvex/link/link_setup.h"
#include "halvex/link/setup_results.h"

extern "C" {

// Callers may be plain C, which cannot catch, so whatever is thrown inside is turned into a return
// of 0.
KVP2P_API int KVP2pClientInit(const char* server_host, const char* probe_host) {
    try {
        return halvex::link::ClientState::instance().init(server_host, probe_host);
    } catch (...) {
        return 0;
    }
}

KVP2P_API int KVP2pClientDeinit(void) {
    try {
        return halvex::link::ClientState::instance().deinit();
    } catch (...) {
        return 0;
    }
}

KVP2P_API int KVP2pGetNatInfo(KVP2pNatInfo* info) {
    // Tested before the state is touched. An exception further down gives the same code, so a
    // caller cannot tell the two cases apart.
    if (info == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    try {
        halvex::link::ClientState::instance().fill_nat_info(info);
        return KVP2P_OK;
    } catch (...) {
        return KVP2P_ERR_BAD_ARGUMENT;
    }
}

KVP2P_API int KVP2pConnCreate(const char* server_host, const char* device_id, const char* user,
                              const char* password, P2pConnection** conn, int link_type) {
    try {
        return halvex::link::create_connection(server_host, device_id, user, password, conn,
                                               link_type);
    } catch (...) {
        // After an exception the caller must not be left with a stale pointer in `*conn`. The
        // pointer to it may itself be null, hence the test.
        if (conn != nullptr) *conn = nullptr;
        // Has to be called inside the handler, while the exception is still the current one.
        return halvex::conn::current_exception_result();
    }
}

}  // extern "C"
