#pragma once
// The session's own zlib (RFC 1950) and DEFLATE (RFC 1951) decoder for Melodyne documents:
// canonical Huffman codes of at most 15 bits, an output cap and the Adler-32 check.
#include <cstddef>

#include "harlune/session/zudread.hpp"

namespace zud {

// Far above any real Melodyne document; a stream that would inflate beyond it is refused.
inline constexpr std::size_t INFLATE_LIMIT = std::size_t{256} << 20;

// Inflates the zlib stream in input and appends the result to out. False, with out
// unchanged, when the stream is damaged, ends early, needs a preset dictionary, fails its
// Adler-32 check or would inflate to more than limit bytes.
bool inflate_zlib(BytesView input, Bytes& out, std::size_t limit = INFLATE_LIMIT);

}  // namespace zud
