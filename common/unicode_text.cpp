#include "common/unicode_text.hpp"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "common/ascii_case.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace common {

std::size_t printable_ascii_end(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
    // A byte b is printable (0x20 to 0x7e) when b - 0x20 is below 0x5f unsigned: b + 0x60 below
    // -33 signed. Thirty-two bytes at a time, then sixteen; the first that is not, by its mask.
    const __m128i shift = _mm_set1_epi8(0x60), bound = _mm_set1_epi8(-33);
    auto printable = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
        return _mm_cmpgt_epi8(bound, _mm_add_epi8(v, shift));
    };
    for (; i + 32 <= s.size(); i += 32)
        if (_mm_movemask_epi8(_mm_and_si128(printable(i), printable(i + 16))) != 0xffff) break;
    for (; i + 16 <= s.size(); i += 16)
        if (const int m = _mm_movemask_epi8(printable(i)); m != 0xffff) return i + static_cast<std::size_t>(std::countr_one(static_cast<unsigned>(m)));
    // The last bytes read as the sixteen that end the text, those before i passed over.
    if (i < s.size() && s.size() >= 16) {
        const std::size_t from = s.size() - 16;
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(printable(from))) >> (i - from);
        return i + static_cast<std::size_t>(std::countr_one(m));
    }
#else
    // A byte below 0x80 is printable when adding 1 leaves its high bit clear (it is no DEL) and
    // adding 0x60 sets it (it is 0x20 or more); in a word of such bytes no sum carries into the
    // next byte. Sixteen bytes at a time, then eight, while every byte is printable.
    constexpr std::uint64_t ONES = 0x0101010101010101ull, HIGH = ONES * 0x80, LOW = ONES * 0x60;
    auto word = [&](std::size_t at) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + at, 8);
        return x;
    };
    for (; i + 16 <= s.size(); i += 16) {
        const std::uint64_t x = word(i), y = word(i + 8);
        if ((x | y | (x + ONES) | (y + ONES) | ~((x + LOW) & (y + LOW))) & HIGH) break;
    }
    for (; i + 8 <= s.size(); i += 8) {
        const std::uint64_t x = word(i);
        if ((x | (x + ONES) | ~(x + LOW)) & HIGH) break;
    }
#endif
    while (i < s.size() && s[i] >= 0x20 && s[i] < 0x7f) ++i;
    return i;
}

bool ascii_only(std::string_view s) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Thirty-two bytes at a time, their high bits gathered.
    __m128i seen16 = _mm_setzero_si128();
    for (; i + 32 <= s.size(); i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 16));
        seen16 = _mm_or_si128(seen16, _mm_or_si128(a, b));
    }
    if (i + 16 <= s.size()) seen16 = _mm_or_si128(seen16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i)));
    // The last bytes read as the sixteen that end the text.
    if (s.size() >= 16) {
        seen16 = _mm_or_si128(seen16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + s.size() - 16)));
        return _mm_movemask_epi8(seen16) == 0;
    }
#endif
    // Eight bytes at a time, their high bits gathered.
    std::uint64_t seen = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + i, 8);
        seen |= x;
    }
    for (; i < s.size(); ++i) seen |= static_cast<unsigned char>(s[i]);
    return (seen & 0x8080808080808080ULL) == 0;
}

long next_code_point(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return -1;
    }
    long cp = c & (0x7f >> len);
    for (int k = 1; k < len; ++k) {
        auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xc0) != 0x80) {
            ++i;
            return -1;
        }
        cp = cp << 6 | (d & 0x3f);
    }
    static const long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000)) {
        ++i;
        return -1;
    }
    i += len;
    return cp;
}

std::size_t whole_prefix(std::string_view s, std::size_t limit) {
    std::size_t i = 0, keep = 0;
    while (i < s.size()) {
        std::size_t j = i;
        next_code_point(s, j);
        if (j > limit) break;
        keep = i = j;
    }
    return keep;
}

void append_utf8(std::string& out, long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

std::string latin1(std::string_view bytes) {
    std::string out;
    for (const unsigned char c : bytes) append_utf8(out, c);
    return out;
}

std::size_t code_point_count(std::string_view s) {
    std::size_t n = 0;
    // Only lead bytes and invalid bytes start a character; count by decoding, an ASCII byte
    // being one character of its own.
    std::size_t i = 0;
    while (i < s.size()) {
        // Eight ASCII bytes at a time, then one character.
        std::uint64_t eight;
        if (s.size() - i >= 8 && (std::memcpy(&eight, s.data() + i, 8), (eight & 0x8080808080808080ULL) == 0)) {
            i += 8;
            n += 8;
            continue;
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) ++i;
        else next_code_point(s, i);
        ++n;
    }
    return n;
}

bool is_space_code_point(long cp) {
    if (cp >= 0x09 && cp <= 0x0d) return true;
    if (cp >= 0x1c && cp <= 0x20) return true;
    if (cp < 0x85) return false;
    switch (cp) {
        case 0x85: case 0xa0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202f: case 0x205f: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200a;
    }
}

std::string_view lstrip_space(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (!is_space_code_point(c)) break;
            ++i;
            continue;
        }
        std::size_t j = i;
        if (!is_space_code_point(next_code_point(s, j))) break;
        i = j;
    }
    return s.substr(i);
}

std::string_view rstrip_space(std::string_view s) {
    // An ASCII byte is a character of its own wherever it stands (no sequence holds one), so
    // the ASCII blanks at the end go from the back; the text before the first other byte met
    // is walked forward, remembering the end of the last character that is not white space.
    std::size_t end = s.size();
    while (end > 0) {
        const auto c = static_cast<unsigned char>(s[end - 1]);
        if (c >= 0x80) break;
        if (!is_space_code_point(c)) return s.substr(0, end);
        --end;
    }
    std::size_t i = 0, keep = 0;
    while (i < end) {
        long cp = next_code_point(s, i);
        if (!is_space_code_point(cp)) keep = i;
    }
    return s.substr(0, keep);
}

std::string_view strip_space(std::string_view s) { return rstrip_space(lstrip_space(s)); }

bool has_content(std::string_view s) { return !lstrip_space(s).empty(); }

std::string unicode_lower(std::string_view s) {
    // ASCII lowers by its own letters, without a case map.
    if (ascii_only(s)) return ascii_lower(std::string(s));
    std::string in = utf8_lenient(s);
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &err),
                                                             &ucasemap_close);
    if (U_FAILURE(err)) throw std::runtime_error("cannot open the case map");
    std::string out(in.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        err = U_ZERO_ERROR;
        int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                         in.data(), static_cast<int32_t>(in.size()), &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(n), '\0');
            continue;
        }
        if (U_FAILURE(err)) throw std::runtime_error("cannot lower the case of a text");
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    throw std::runtime_error("cannot lower the case of a text");
}

std::string utf8_lenient(std::string_view s) {
    // ASCII is UTF-8 as it stands.
    if (ascii_only(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t start = i;
        if (next_code_point(s, i) < 0) out += "\xef\xbf\xbd";
        else out.append(s.substr(start, i - start));
    }
    return out;
}

std::size_t valid_utf8_end(std::string_view s, std::size_t i) {
    const std::size_t n = s.size();
#if defined(__SSE2__)
    // ASCII sixteen bytes at a time, up to the first byte with its high bit set; from there a
    // character at a time.
    while (i < n) {
        if (i + 16 <= n) {
            const int m = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i)));
            if (m == 0) {
                i += 16;
                continue;
            }
            i += static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(m)));
        } else if (n >= 16) {
            // The last bytes read as the sixteen that end the text, those before i passed over.
            const std::size_t from = n - 16;
            const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + from)))) >>
                               (i - from);
            if (m == 0) return n;
            i += static_cast<std::size_t>(std::countr_zero(m));
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t at = i;
        if (next_code_point(s, i) < 0) return at;
    }
#else
    constexpr std::size_t BLOCK = 64;
    while (i < n) {
        if (n - i >= BLOCK && ascii_only(s.substr(i, BLOCK))) {
            i += BLOCK;
            continue;
        }
        // A block that holds more than ASCII goes a character at a time.
        for (const std::size_t stop = std::min(n, i + BLOCK); i < stop;) {
            if (static_cast<unsigned char>(s[i]) < 0x80) {
                ++i;
                continue;
            }
            const std::size_t at = i;
            if (next_code_point(s, i) < 0) return at;
        }
    }
#endif
    return n;
}

bool is_valid_utf8(std::string_view s) { return valid_utf8_end(s, 0) == s.size(); }

}  // namespace common
