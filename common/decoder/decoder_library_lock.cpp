/*
 * Hands every caller the same mutex, built on first use by the language's thread-safe static
 * initialisation.
 */
#include "common/decoder/decoder_library_lock.h"

namespace decoder {

std::mutex& decoder_library_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace decoder
