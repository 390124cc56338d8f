#pragma once
// SHA-256, SHA-1 and base64, from OpenSSL's libcrypto.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/bytes.hpp"

namespace common {

// Starts libcrypto for digests alone, without reading the system's OpenSSL configuration, which
// changes no digest: for a program that uses the library for nothing else and starts often.
// Called before any digest is made; later calls do nothing.
void start_digests_only();

// The 32-byte SHA-256 digest.
Bytes sha256(BytesView b);
// The same, for bytes whose digest is asked for more than once (a session that one step writes
// and the next one reads): the last two are kept, each with a copy of its bytes.
Bytes sha256_kept(BytesView b);
// A digest begun ahead (see begin_digest).
class BegunDigest {
public:
    BegunDigest() = default;
    bool valid() const { return state_ != nullptr; }
    // The digest, made here if the digests' thread has not begun it yet, else waited for.
    Bytes get() const;
    void wait() const;

private:
    friend BegunDigest begin_digest(std::function<Bytes()> make);
    struct State;
    std::shared_ptr<State> state_;
};
// Runs `make` on the one thread of the digests begun ahead, in the order asked, so that the
// caller goes on meanwhile; a digest asked for before that thread has begun it is made by the
// thread that asks (on a machine of one processor, always so). A thread that ends waits for the
// last it began.
BegunDigest begin_digest(std::function<Bytes()> make);

// A digest asked for only where it is needed: of bytes at hand (then made, and kept), or one
// begun before, with what keeps its bytes alive for it (a digest begun of bytes no one holds
// any more need not be made).
class DigestOf {
public:
    DigestOf(BytesView bytes) : bytes_(bytes) {}
    DigestOf(const Bytes& bytes) : bytes_(bytes) {}
    explicit DigestOf(BegunDigest made, std::shared_ptr<const void> keep = {})
        : made_(std::move(made)), keep_(std::move(keep)) {}
    // A digest already made, handed on as it is.
    static DigestOf of(Bytes digest) {
        DigestOf d{BytesView()};
        d.given_ = std::move(digest);
        return d;
    }
    Bytes get() const { return !given_.empty() ? given_ : made_.valid() ? made_.get() : sha256_kept(bytes_); }

private:
    Bytes given_;
    BytesView bytes_;
    BegunDigest made_;
    std::shared_ptr<const void> keep_;
};
// The same as 64 lowercase hexadecimal digits.
std::string sha256_hex(BytesView b);
// The 20-byte SHA-1 digest.
Bytes sha1(BytesView b);

std::string base64_encode(BytesView b);
// The value of a character of the standard base64 alphabet, -1 for any other character.
int base64_digit(char c);
// The decoded bytes; std::nullopt for text that is not base64.
std::optional<Bytes> base64_decode(std::string_view text);

}  // namespace common
