// MD5 (RFC 1321), for the digests of firmware package items.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zandor {

struct Md5Context {
    uint32_t state[4];
    uint64_t bit_count;
    uint8_t block[64];
};

using Md5Digest = std::array<uint8_t, 16>;

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* data, size_t length);
// Pads, writes the digest and clears the context.
void Md5Final(Md5Context* context, Md5Digest* digest);

Md5Digest Md5Of(const void* data, size_t length);

}  // namespace zandor
