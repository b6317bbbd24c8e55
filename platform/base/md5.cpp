/*
 * Computes MD5 through OpenSSL's EVP interface. A failure at any step is remembered in `failed_`,
 * makes later updates do nothing and turns the digest into zeros. The `md5` functions run one
 * object through update and finish.
 */
#include "platform/base/md5.h"

#include <openssl/evp.h>

namespace platform {

struct Md5::Context {
    // May hold NULL when allocation fails; `start` checks for that.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

namespace {

bool start(EVP_MD_CTX* ctx) {
    return ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
}

}  // namespace

Md5::Md5() : context_(std::make_unique<Context>()) {
    failed_ = !start(context_->ctx.get());
}

Md5::~Md5() = default;

void Md5::update(const void* data, size_t length) {
    // Empty parts stop here, so their possibly NULL pointer is not passed on.
    if (failed_ || length == 0) return;
    if (EVP_DigestUpdate(context_->ctx.get(), data, length) != 1) failed_ = true;
}

Md5Digest Md5::finish() {
    Md5Digest digest{};
    unsigned int length = 0;
    if (failed_ || EVP_DigestFinal_ex(context_->ctx.get(), digest.data(), &length) != 1 ||
        length != digest.size()) {
        digest = Md5Digest{};
    }
    // Starting anew also clears an earlier failure if it succeeds.
    failed_ = !start(context_->ctx.get());
    return digest;
}

Md5Digest md5(std::initializer_list<std::span<const uint8_t>> parts) {
    Md5 digest;
    for (const auto& part : parts)
        digest.update(part.data(), part.size());
    return digest.finish();
}

Md5Digest md5(const void* data, size_t length) {
    Md5 digest;
    digest.update(data, length);
    return digest.finish();
}

}  // namespace platform
