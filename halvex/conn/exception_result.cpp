/*
 * Turns the exception being handled into a result code by rethrowing it and catching it by type.
 */
#include "halvex/conn/exception_result.h"

#include <new>

#include "halvex/kvp2p.h"

namespace halvex::conn {

int current_exception_result() {
    try {
        // With no exception being handled, this would end the process through std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return KVP2P_ERR_NO_MEMORY;
    } catch (...) {
        return KVP2P_ERR_INTERNAL;
    }
}

}  // namespace halvex::conn
