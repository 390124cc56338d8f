#pragma once
// zlib streams (RFC 1950) inflated by zlib, under an output cap.
#include <cstddef>

#include "common/bytes.hpp"

namespace common {

// Far above any real Melodyne document or template; a stream that would inflate beyond it is
// refused.
inline constexpr std::size_t INFLATE_LIMIT = std::size_t{256} << 20;

// Inflates the zlib stream in input and appends the result to out. False, with out
// unchanged, when the stream is damaged, ends early, needs a preset dictionary, fails its
// Adler-32 check or would inflate to more than limit bytes.
bool inflate_zlib(BytesView input, Bytes& out, std::size_t limit = INFLATE_LIMIT);

}  // namespace common
