#pragma once
// SHA-256, SHA-1 and base64, from OpenSSL's libcrypto.
#include <optional>
#include <string>

#include "common/bytes.hpp"

namespace common {

// The 32-byte SHA-256 digest.
Bytes sha256(BytesView b);
// The same, for bytes whose digest is asked for more than once (a session that one step writes
// and the next one reads): the last two are kept, each with its bytes (a copy, or the shared
// buffer it was begun ahead on, by which a view of that very buffer is known without a
// comparison).
Bytes sha256_kept(BytesView b);
// Begins the kept digest of b on another thread, so that a later sha256_kept of the same bytes
// waits at most for the rest of it. On a machine of one processor it does nothing.
void sha256_ahead(const SharedBytes& b);
// The same as 64 lowercase hexadecimal digits.
std::string sha256_hex(BytesView b);
// The 20-byte SHA-1 digest.
Bytes sha1(BytesView b);
// SHA-256 of a file read in pieces; std::nullopt when it cannot be read.
std::optional<std::string> sha256_file_hex(const std::string& path);

std::string base64_encode(BytesView b);
// The value of a character of the standard base64 alphabet, -1 for any other character.
int base64_digit(char c);
// The decoded bytes; std::nullopt for text that is not base64.
std::optional<Bytes> base64_decode(std::string_view text);

}  // namespace common
