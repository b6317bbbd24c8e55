// Decoder of the skin container: a gzip member cut down to its two magic
// bytes and method byte, raw DEFLATE data, then the CRC-32 and length
// trailer of an ordinary gzip member.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glimra {

// Results of `decode_gzip_member`.
enum class GzipResult : int32_t {
    malformed = -2,     // bad frame, damaged data, failed check; capacity := bytes produced
    short_output = -1,  // capacity below the input length; capacity unchanged
    too_small = 0,      // the trailer's length exceeds capacity; capacity := that length
    ok = 1,             // capacity := decoded length
};

// Decodes `input` into `output` (room for `capacity` bytes) in one call.
// `capacity` is read as the room and overwritten as the table above says.
// Never reads outside `input` nor writes outside `output`.
GzipResult decode_gzip_member(const uint8_t* input, size_t input_length, uint8_t* output,
                              uint32_t& capacity);

}  // namespace glimra
