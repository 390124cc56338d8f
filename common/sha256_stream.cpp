/*
 * Hashes data fed in pieces, with one libcrypto context per stream. update() feeds the context
 * until digest() finalises it and stores the result in done_; from then on finished_ keeps the
 * context from being used again. digest_with() finalises a copy of the context, so a running
 * stream can be read at several points.
 */
#include "common/sha256_stream.hpp"

#include <openssl/evp.h>

namespace common {

namespace {
// The implementation fetched once: the built-in one is fetched again at every start of a digest,
// which costs more than hashing a short string.
const EVP_MD* sha256_md() {
    static const EVP_MD* md = [] {
        const EVP_MD* m = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        // Where the fetch gives nothing, the built-in implementation serves instead.
        return m ? m : EVP_sha256();
    }();
    return md;
}
}  // namespace

struct Sha256Stream::Ctx {
    EVP_MD_CTX* md = nullptr;
    // Frees the context also when the constructor or digest_with() throws; EVP_MD_CTX_free accepts
    // null.
    ~Ctx() { EVP_MD_CTX_free(md); }
};

Sha256Stream::Sha256Stream() : ctx_(std::make_unique<Ctx>()) {
    ctx_->md = EVP_MD_CTX_new();
    if (!ctx_->md || EVP_DigestInit_ex(ctx_->md, sha256_md(), nullptr) != 1) throw Fault("SHA-256 failed");
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(const void* data, std::size_t length) {
    if (finished_ || length == 0) return;
    if (EVP_DigestUpdate(ctx_->md, data, length) != 1) throw Fault("SHA-256 failed");
}

Bytes Sha256Stream::digest() {
    if (!finished_) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (EVP_DigestFinal_ex(ctx_->md, md, &len) != 1) throw Fault("SHA-256 failed");
        done_.assign(reinterpret_cast<const char*>(md), len);
        finished_ = true;
    }
    return done_;
}

Bytes Sha256Stream::digest_with(BytesView more) const {
    if (finished_) throw Fault("SHA-256 of a finished stream");
    Ctx c;
    c.md = EVP_MD_CTX_new();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!c.md || EVP_MD_CTX_copy_ex(c.md, ctx_->md) != 1 || EVP_DigestUpdate(c.md, more.data(), more.size()) != 1 ||
        EVP_DigestFinal_ex(c.md, md, &len) != 1)
        throw Fault("SHA-256 failed");
    return Bytes(reinterpret_cast<const char*>(md), len);
}

}  // namespace common
