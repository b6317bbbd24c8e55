/*
 * Checks the shortened gzip frame, inflates its body in one call and compares the result with the
 * trailer's CRC-32 and length, reporting through the return code and capacity together. The magic
 * and the stated length are tested before zlib is set up, so a wrong frame or too little room
 * costs little. A scoped wrapper owns the zlib stream, so the early returns after it need no
 * cleanup of their own.
 */
#include "glimra/gzip_member.h"

#include <zlib.h>

namespace glimra {
namespace {

constexpr size_t kHeaderBytes = 3;
constexpr size_t kTrailerBytes = 8;
constexpr size_t kMinimumBytes = 7;

uint32_t read_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// zlib's stream, ended on every path out.
class RawInflater {
public:
    // Negative window bits tell zlib to expect raw DEFLATE with no header of its own; 15 allows
    // the full 32 KiB window.
    RawInflater() { ok_ = inflateInit2(&stream_, -15) == Z_OK; }
    ~RawInflater() {
        if (ok_) inflateEnd(&stream_);
    }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

}  // namespace

GzipResult decode_gzip_member(const uint8_t* input, size_t input_length, uint8_t* output,
                              uint32_t& capacity) {
    if (capacity < input_length) return GzipResult::short_output;
    // Seven bytes cover the three header bytes and the length field read below; room for the whole
    // trailer is only assured by the avail_in test further down.
    if (input_length < kMinimumBytes || input == nullptr) {
        capacity = 0;
        return GzipResult::malformed;
    }
    if (input[0] != 0x1F || input[1] != 0x8B || input[2] != 8) {
        capacity = 0;
        return GzipResult::malformed;
    }
    const uint32_t expected = read_le32(input + input_length - 4);
    if (expected > capacity) {
        capacity = expected;
        return GzipResult::too_small;
    }
    RawInflater inflater;
    if (!inflater.ok() || input_length > UINT32_MAX) {
        capacity = 0;
        return GzipResult::malformed;
    }
    z_stream& z = inflater.stream();
    // The trailer is handed in too: inflate stops at the final block and
    // leaves what follows it unread, which is how the trailer is found.
    const size_t body = input_length - kHeaderBytes;
    z.next_in = const_cast<Bytef*>(input + kHeaderBytes);
    z.avail_in = static_cast<uInt>(body);
    z.next_out = output;
    z.avail_out = capacity;
    const int status = inflate(&z, Z_FINISH);
    const uint32_t produced = static_cast<uint32_t>(z.total_out);
    if (status != Z_STREAM_END) {
        capacity = produced;
        return GzipResult::malformed;
    }
    if (z.avail_in != kTrailerBytes) {
        capacity = produced;
        return GzipResult::malformed;
    }
    // With exactly 8 bytes of the body left over, the input holds at least 11, so this pointer
    // stays inside it.
    const uint8_t* trailer = input + input_length - kTrailerBytes;
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), output, produced));
    if (read_le32(trailer) != crc || read_le32(trailer + 4) != produced) {
        capacity = produced;
        return GzipResult::malformed;
    }
    capacity = produced;
    return GzipResult::ok;
}

}  // namespace glimra
