#include "halvex/wire/md5.h"

#include <openssl/evp.h>

#include <memory>

namespace halvex::wire {

Md5Digest md5(std::initializer_list<std::span<const uint8_t>> parts) {
    Md5Digest digest{};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Without a context or the algorithm (a FIPS-only provider) the digest
    // stays zero, which no device accepts: the link fails rather than crash.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return digest;
    for (const auto& part : parts) {
        if (!part.empty() && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1) {
            return Md5Digest{};
        }
    }
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &len) != 1 || len != digest.size()) {
        return Md5Digest{};
    }
    return digest;
}

}  // namespace halvex::wire
