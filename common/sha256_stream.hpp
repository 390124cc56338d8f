#pragma once
// SHA-256 over data that arrives in pieces (libcrypto).
#include <cstddef>
#include <memory>
#include <string>

#include "common/bytes.hpp"

namespace common {

class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    // Adds bytes; nothing after digest() has been taken.
    void update(const void* data, std::size_t length);
    // The 32-byte digest of everything added. Finishes the stream: later calls return the
    // same digest and further updates are ignored.
    Bytes digest();
    // The digest of everything added followed by more; this stream goes on as it was.
    Bytes digest_with(BytesView more) const;

private:
    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
    Bytes done_;
    bool finished_ = false;
};

}  // namespace common
