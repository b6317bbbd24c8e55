// MD5 (RFC 1321) over libcrypto, for the link's punch digest and the digests
// of firmware package items. MD5 is what the devices speak; nothing here uses
// it for secrecy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

namespace platform {

using Md5Digest = std::array<uint8_t, 16>;

// An incremental digest. Without libcrypto's MD5 (a FIPS-only provider) the
// digest comes out all zero, which no device accepts: the caller's exchange
// fails rather than crash.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void update(const void* data, size_t length);
    // The digest of everything given so far; the object starts again after.
    Md5Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
    bool failed_ = false;
};

// The digest of the concatenation of `parts`.
Md5Digest md5(std::initializer_list<std::span<const uint8_t>> parts);
Md5Digest md5(const void* data, size_t length);

}  // namespace platform
