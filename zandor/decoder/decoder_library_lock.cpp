/*
 * Hands every caller the same mutex, created on the first call.
 */
#include "zandor/decoder/decoder_library_lock.h"

namespace zandor {

std::mutex& decoder_library_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace zandor
