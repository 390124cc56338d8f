#pragma once
// Character-level views of UTF-8 text: code points, white space as str.isspace counts it,
// trimming and lower case. A byte that starts no valid sequence counts as one character.
#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// The code point that starts at byte i (i advances past it), or -1 for a byte that starts
// no valid sequence (i advances one byte).
long next_code_point(std::string_view s, std::size_t& i);

// Where the run of printable ASCII (0x20 to 0x7e) that starts at byte i of s ends: the first
// control character, DEL or byte of 0x80 and above from there, or the end.
std::size_t printable_ascii_end(std::string_view s, std::size_t i);

// Whether every byte of s is ASCII (below 0x80).
bool ascii_only(std::string_view s);

// Where the run of valid UTF-8 that starts at byte i of s ends: the first byte from there that
// starts no valid sequence, or the end. ASCII is passed over a block at a time.
std::size_t valid_utf8_end(std::string_view s, std::size_t i);

// The length of the longest prefix of s of at most limit bytes that ends on a whole character.
std::size_t whole_prefix(std::string_view s, std::size_t limit);

// Appends the UTF-8 bytes of one code point.
void append_utf8(std::string& out, long cp);

// Each byte as the character of its number (ISO 8859-1), in UTF-8.
std::string latin1(std::string_view bytes);

// The number of characters (code points) of a UTF-8 text.
std::size_t code_point_count(std::string_view s);

// White space: tab to carriage return, the file/group/record/unit separators, the space,
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_space_code_point(long cp);

std::string_view lstrip_space(std::string_view s);
std::string_view rstrip_space(std::string_view s);
std::string_view strip_space(std::string_view s);

// True when the text holds a character that is not white space.
bool has_content(std::string_view s);

// Full Unicode lower case (locale-independent).
std::string unicode_lower(std::string_view s);

// The text as valid UTF-8: every byte that starts no valid sequence becomes U+FFFD.
std::string utf8_lenient(std::string_view s);

// True when every byte sequence of the text is valid UTF-8.
bool is_valid_utf8(std::string_view s);

}  // namespace common
