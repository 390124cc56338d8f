#pragma once
// Little-endian reads from the unscrambled session bytes. The callers test their bounds
// first; each read here stays inside the view and yields 0 for what lies beyond it.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "container/ticks.hpp"

namespace zud {

using common::Bytes;
using common::BytesView;

// The tick and sample origin of stored positions.
inline constexpr std::uint64_t ORIGIN = static_cast<std::uint64_t>(ptxtree::TICK_ORIGIN);

namespace rd {

inline std::uint8_t u8(BytesView d, std::uint64_t p) {
    return p < d.size() ? static_cast<std::uint8_t>(d[p]) : 0;
}
// n bytes (at most 8) at p, little-endian; 0 when they do not all lie in the view.
inline std::uint64_t uint(BytesView d, std::uint64_t p, unsigned n) {
    if (n == 0 || n > 8 || p > d.size() || d.size() - p < n) return 0;
    return common::le_n(d, static_cast<std::size_t>(p), n);
}
inline std::uint16_t u16(BytesView d, std::uint64_t p) { return static_cast<std::uint16_t>(uint(d, p, 2)); }
inline std::uint32_t u32(BytesView d, std::uint64_t p) { return static_cast<std::uint32_t>(uint(d, p, 4)); }
inline std::uint64_t u40(BytesView d, std::uint64_t p) { return uint(d, p, 5); }
inline std::uint64_t u64(BytesView d, std::uint64_t p) { return uint(d, p, 8); }
inline std::int16_t i16(BytesView d, std::uint64_t p) { return static_cast<std::int16_t>(u16(d, p)); }
inline std::int32_t i32(BytesView d, std::uint64_t p) { return static_cast<std::int32_t>(u32(d, p)); }
inline float f32(BytesView d, std::uint64_t p) {
    std::uint32_t v = u32(d, p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
inline double f64(BytesView d, std::uint64_t p) {
    std::uint64_t v = u64(d, p);
    double f;
    std::memcpy(&f, &v, 8);
    return f;
}

// p + n lies within the view (n counted from p), without overflow.
inline bool fits(BytesView d, std::uint64_t p, std::uint64_t n) { return p <= d.size() && d.size() - p >= n; }
// The big-endian u32 at p; 0 when it does not lie in the view.
inline std::uint32_t be32(BytesView d, std::uint64_t p) { return fits(d, p, 4) ? common::be32(d, static_cast<std::size_t>(p)) : 0; }

// The longest track, playlist, strip or path name a session holds: its count is a u32, and
// the session writer keeps names of 1 to 255 bytes.
inline constexpr std::uint64_t LONGEST_NAME = 255;

// A byte that may stand in a stored name: printable ASCII or a byte of UTF-8 text.
inline bool name_byte(std::uint8_t c) { return (c >= 0x20 && c <= 0x7e) || (c >= 0x80 && c <= 0xbf) || (c >= 0xc2 && c <= 0xf4); }
inline bool name_bytes(BytesView d, std::uint64_t p, std::uint64_t n) {
    if (!fits(d, p, n)) return false;
    for (std::uint64_t k = 0; k < n; ++k)
        if (!name_byte(static_cast<std::uint8_t>(d[p + k]))) return false;
    return true;
}

// The block marker 0x5a at p.
inline bool marker(BytesView d, std::uint64_t p) { return p < d.size() && static_cast<std::uint8_t>(d[p]) == 0x5a; }

// The head block: the first block, right after the 20-byte header, of size 4. Its four
// bytes are the tail pointer, a file offset, where other blocks hold their content type.
inline bool head_block(BytesView d, std::uint64_t m) { return m == 20 && u32(d, m + 3) == 4; }

// A block header at m: the marker 0x5a, the block type's high byte 0, a size that is not
// 0 and an end (m + 7 + size) within the view. The content type is at m + 7; the head
// block has none.
inline bool header_at(BytesView d, std::uint64_t m) {
    if (!fits(d, m, 9) || static_cast<std::uint8_t>(d[m]) != 0x5a || d[m + 2] != 0) return false;
    std::uint32_t size = u32(d, m + 3);
    return size != 0 && fits(d, m + 7, size) && !head_block(d, m);
}
inline std::uint64_t block_end(BytesView d, std::uint64_t m) { return m + 7 + u32(d, m + 3); }

// A length-prefixed text at p: the u32 length and the bytes after it, cut to what remains
// of the view; empty when the length itself does not lie in the view.
inline std::string text_at(BytesView d, std::uint64_t p) {
    if (!fits(d, p, 4)) return {};
    std::uint64_t n = u32(d, p);
    std::uint64_t room = d.size() - (p + 4);
    return std::string(d.substr(p + 4, n < room ? n : room));
}

}  // namespace rd
}  // namespace zud
