#pragma once
// JUCE's parameter id of a VST3 build: String::hashCode of the parameter's id string with the
// top bit cleared, the form both converters meet in REAPER's identifier of a VST3 parameter.
#include <cstdint>
#include <string_view>

namespace juceid {

// The hash of a UTF-8 text, one step a code point (a byte that starts no valid sequence counts
// as the character of its own number); 0 to 2^31 - 1.
std::uint32_t juce_hash(std::string_view utf8);
// The same of a text whose every byte is one character (Latin-1).
std::uint32_t juce_hash_latin1(std::string_view bytes);

}  // namespace juceid
