// MD5 (RFC 1321) over a sequence of byte ranges, as the punch digest needs.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace halvex::wire {

using Md5Digest = std::array<uint8_t, 16>;

// The digest of the concatenation of `parts`.
Md5Digest md5(std::initializer_list<std::span<const uint8_t>> parts);

}  // namespace halvex::wire
