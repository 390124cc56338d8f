#pragma once
// Unicode Normalization Form C of UTF-8 text.
#include <string>
#include <string_view>

namespace common {

// The text in Normalization Form C; a byte that starts no valid sequence becomes U+FFFD
// first.
std::string nfc(std::string_view s);

}  // namespace common
