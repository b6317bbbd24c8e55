#include "platform/base/random.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {
void ensure_sodium() {
    static std::once_flag once;
    // sodium_init fails only without an entropy source; no identifier can
    // be made safely then, so stop rather than hand out guessable ones.
    std::call_once(once, [] {
        if (sodium_init() < 0) std::abort();
    });
}
}  // namespace

void random_bytes(void* out, size_t len) {
    ensure_sodium();
    randombytes_buf(out, len);
}

uint32_t random_u32() {
    ensure_sodium();
    return randombytes_random();
}

uint32_t random_below(uint32_t upper_bound) {
    ensure_sodium();
    return upper_bound ? randombytes_uniform(upper_bound) : 0;
}

std::string random_guid_text() {
    uint8_t b[16];
    random_bytes(b, sizeof b);
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

}  // namespace platform
