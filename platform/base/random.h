// Unpredictable numbers for identifiers, session ids and nonces (libsodium).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

void random_bytes(void* out, size_t len);
uint32_t random_u32();
// Uniform in [0, upper_bound); 0 when upper_bound is 0.
uint32_t random_below(uint32_t upper_bound);
// A GUID-like 16 random bytes in the textual form
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (upper-case hex), version 4 bits set.
std::string random_guid_text();

}  // namespace platform
