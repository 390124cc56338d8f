/*
 * Folds a text's characters into a hash with multiplier 31, wrapping modulo 2^32 and clearing the
 * top bit only at the end.
 */
#include "common/juceid.hpp"

#include "common/unicode_text.hpp"

namespace juceid {

std::uint32_t juce_hash(std::string_view utf8) {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t at = i;
        long cp = common::next_code_point(utf8, i);
        if (cp < 0) cp = static_cast<unsigned char>(utf8[at]);
        // From h = 0, "ab" gives 97 * 31 + 98 = 3105.
        h = h * 31u + static_cast<std::uint32_t>(cp);
    }
    return h & 0x7fffffffu;
}

std::uint32_t juce_hash_latin1(std::string_view bytes) {
    std::uint32_t h = 0;
    for (const char c : bytes) h = h * 31u + static_cast<unsigned char>(c);
    return h & 0x7fffffffu;
}

}  // namespace juceid
