#include "common/text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <locale.h>
#include <vector>

#include <unicode/uchar.h>

#include "common/text_literals.hpp"
#include "common/unicode_text.hpp"

namespace common {

std::string repr(BytesView b) {
    bool has_single = b.find('\'') != BytesView::npos;
    bool has_double = b.find('"') != BytesView::npos;
    char q = (has_single && !has_double) ? '"' : '\'';
    std::string out;
    out.reserve(b.size() + 3);
    out += 'b';
    out += q;
    static const char digits[] = "0123456789abcdef";
    for (unsigned char c : b) {
        if (c == '\\' || c == static_cast<unsigned char>(q)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
        else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    out += q;
    return out;
}

namespace {

bool printable(long cp) {
    if (cp >= 0x20 && cp < 0x7f) return true;  // ASCII answers without the character tables
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

}  // namespace

std::string text_literals(std::string_view s) {
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const bool opens = s[i] == 'b' && i + 1 < s.size() && (s[i + 1] == '\'' || s[i + 1] == '"') &&
                           (i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_'));
        if (opens) {
            const char q = s[i + 1];
            std::string bytes;
            std::size_t k = i + 2;
            bool closed = false;
            while (k < s.size()) {
                const char c = s[k];
                if (c == q) {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    bytes += c;
                    ++k;
                    continue;
                }
                const char e = k + 1 < s.size() ? s[k + 1] : '\0';
                if (e == 'x' && k + 3 < s.size() && hex(s[k + 2]) && hex(s[k + 3])) {
                    bytes += static_cast<char>(std::stoi(std::string(s.substr(k + 2, 2)), nullptr, 16));
                    k += 4;
                } else if (e == 't' || e == 'n' || e == 'r' || e == '\\' || e == '\'' || e == '"') {
                    bytes += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
                    k += 2;
                } else {
                    break;
                }
            }
            if (closed) {
                append_repr(out, bytes);
                i = k + 1;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

void append_int(std::string& s, std::int64_t v) {
    char digits[24];
    s.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

std::string repr_text(std::string_view s) {
    std::string out;
    append_repr(out, s);
    return out;
}

bool repr_as_it_stands(std::string_view s) {
    // The bytes a quoted text does not show as they stand, looked up once a byte.
    static constexpr std::array<bool, 256> escaped = [] {
        std::array<bool, 256> t{};
        for (std::size_t c = 0; c < t.size(); ++c) t[c] = c < 0x20 || c >= 0x7f || c == '\'' || c == '"' || c == '\\';
        return t;
    }();
    return std::none_of(s.begin(), s.end(), [](char ch) { return escaped[static_cast<unsigned char>(ch)]; });
}

void append_repr(std::string& out, std::string_view s) {
    if (repr_as_it_stands(s)) {
        out.reserve(out.size() + s.size() + 2);
        out += '\'';
        out += s;
        out += '\'';
        return;
    }
    bool has_single = s.find('\'') != std::string_view::npos;
    bool has_double = s.find('"') != std::string_view::npos;
    char q = (has_single && !has_double) ? '"' : '\'';
    out.reserve(out.size() + s.size() + 2);
    out += q;
    std::size_t i = 0;
    while (i < s.size()) {
        // A run of printable ASCII goes over as it is but for its backslashes and quotes.
        for (const std::size_t end = printable_ascii_end(s, i); i < end;) {
            std::size_t stop = i;
            while (stop < end && s[stop] != '\\' && s[stop] != q) ++stop;
            out.append(s.substr(i, stop - i));
            if (stop < end) {
                out += '\\';
                out += s[stop++];
            }
            i = stop;
        }
        if (i == s.size()) break;
        std::size_t start = i;
        long cp = next_code_point(s, i);
        if (cp < 0) {
            out += cfmt("\\udc%02x", static_cast<unsigned char>(s[start]));
        } else if (cp == '\\' || cp == q) {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\t') out += "\\t";
        else if (cp == '\n') out += "\\n";
        else if (cp == '\r') out += "\\r";
        else if (printable(cp)) out.append(s.substr(start, i - start));
        else if (cp < 0x100) out += cfmt("\\x%02lx", cp);
        else if (cp < 0x10000) out += cfmt("\\u%04lx", cp);
        else out += cfmt("\\U%08lx", cp);
    }
    out += q;
}

std::string num_text(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // sci: [-]d[.ddd]e[+-]xx
    bool neg = sci[0] == '-';
    std::size_t epos = sci.find('e');
    std::string mant = sci.substr(neg ? 1 : 0, epos - (neg ? 1 : 0));
    int exp10 = std::stoi(sci.substr(epos + 1));
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    int decpt = exp10 + 1;  // value = 0.digits * 10^decpt
    std::string out = neg ? "-" : "";
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-decpt), '0');
            out += digits;
        } else if (static_cast<std::size_t>(decpt) >= digits.size()) {
            out += digits;
            out.append(static_cast<std::size_t>(decpt) - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, decpt);
            out += '.';
            out += digits.substr(decpt);
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        int e = decpt - 1;
        out += e < 0 ? "e-" : "e+";
        int ae = e < 0 ? -e : e;
        if (ae < 10) out += '0';
        out += std::to_string(ae);
    }
    return out;
}

std::string vcfmt(const char* format, va_list args) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t old = uselocale(c_locale);
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, args);
    std::string out;
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, copy);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(copy);
    uselocale(old);
    return out;
}

std::string cfmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = vcfmt(format, args);
    va_end(args);
    return out;
}

std::string cut_code_points(std::string_view s, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        next_code_point(s, i);
        ++count;
    }
    return std::string(s.substr(0, i));
}

std::string cut_bytes(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t next = i;
        next_code_point(s, next);
        if (next > n) break;
        i = next;
    }
    return std::string(s.substr(0, i));
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string out;
    std::size_t i = 0;
    while (true) {
        std::size_t j = s.find(from, i);
        if (j == std::string_view::npos) break;
        out.append(s.substr(i, j - i));
        out.append(to);
        i = j + from.size();
    }
    out.append(s.substr(i));
    return out;
}

std::size_t count_of(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return 0;
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}

std::vector<std::size_t> counts_of(std::string_view hay, const std::vector<std::string>& needles) {
    std::vector<std::size_t> counts(needles.size(), 0);
    if (needles.empty()) return counts;
    // Needles are told apart by a hash of their first k bytes (k the shortest length, at most
    // 12); each place of hay is hashed once and compared only where a needle's hash is.
    std::size_t k = 12;
    for (const auto& n : needles) {
        if (n.empty()) throw std::invalid_argument("counts_of: an empty needle");
        k = std::min(k, n.size());
    }
    auto hash = [k](const char* p) {
        unsigned char b[12] = {};
        std::memcpy(b, p, k);
        std::uint64_t lo, hi32 = 0;
        std::memcpy(&lo, b, 8);
        std::memcpy(&hi32, b + 8, 4);
        return (lo * 0x9e3779b97f4a7c15ULL) ^ ((hi32 + 0x632be59bd9b4e019ULL) * 0xc2b2ae3d27d4eb4fULL);
    };
    std::size_t size = 64;
    while (size < 4 * needles.size()) size <<= 1;
    const int shift = 64 - __builtin_ctzll(size);
    std::vector<std::int64_t> first(size, -1), next(needles.size(), -1);
    std::vector<std::uint64_t> key(needles.size());
    for (std::size_t i = needles.size(); i-- > 0;) {
        key[i] = hash(needles[i].data());
        const std::size_t slot = static_cast<std::size_t>((key[i] * 0xff51afd7ed558ccdULL) >> shift);
        next[i] = first[slot];
        first[slot] = static_cast<std::int64_t>(i);
    }
    std::vector<std::size_t> free_from(needles.size(), 0);  // where a needle's next count may start
    for (std::size_t p = 0; p + k <= hay.size(); ++p) {
        const std::uint64_t h = hash(hay.data() + p);
        for (std::int64_t i = first[static_cast<std::size_t>((h * 0xff51afd7ed558ccdULL) >> shift)]; i >= 0; i = next[i]) {
            const auto u = static_cast<std::size_t>(i);
            const std::string& n = needles[u];
            if (key[u] != h || p < free_from[u] || p + n.size() > hay.size() || hay.compare(p, n.size(), n) != 0) continue;
            ++counts[u];
            free_from[u] = p + n.size();
        }
    }
    return counts;
}

// Where each needle (two bytes or more) occurs in hay, overlapping occurrences included, in
// one pass over hay: a table of the needles' first two bytes picks the places to compare.
namespace {
inline unsigned pair_at(const unsigned char* q) { return static_cast<unsigned>(q[0]) | static_cast<unsigned>(q[1]) << 8; }

// A hash of the n bytes at q, eight at a time.
std::uint64_t head_hash(const unsigned char* q, std::size_t n) {
    constexpr std::uint64_t MUL = 0x9e3779b97f4a7c15ull;
    std::uint64_t h = n;
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        std::uint64_t w;
        std::memcpy(&w, q + j, 8);
        h = (h ^ w) * MUL;
        h ^= h >> 29;
    }
    if (j < n) {
        std::uint64_t w = 0;
        std::memcpy(&w, q + j, n - j);
        h = (h ^ w) * MUL;
    }
    return h ^ h >> 32;
}
}  // namespace

namespace {

// The needles looked for one at a time rather than together: for so few, a pass of memchr over
// hay for each is faster than one pass that looks up every window's pair.
constexpr std::size_t FEW_NEEDLES = 4;

// Every start of one needle, overlapping ones included: memchr finds each place of one of its
// bytes, the first that is neither 0x00 nor 0xff where it has one (runs of those fill much of a
// session, and would stop memchr at every byte), and the needle is compared whole there.
void starts_of(std::string_view hay, std::string_view needle, std::vector<std::size_t>& at) {
    const std::size_t n = needle.size();
    if (hay.size() < n) return;
    std::size_t p = 0;
    while (p < n && (needle[p] == '\0' || needle[p] == '\xff')) ++p;
    if (p == n) p = 0;
    const char* b = hay.data();
    const std::size_t last = hay.size() - n;  // the last start
    for (std::size_t i = 0; i <= last;) {
        const void* hit = std::memchr(b + i + p, needle[p], last - i + 1);
        if (!hit) break;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - b) - p;
        if (std::memcmp(b + i, needle.data(), n) == 0) at.push_back(i);
        ++i;
    }
}

}  // namespace

std::vector<std::vector<std::size_t>> occurrences(std::string_view hay, const std::vector<std::string>& needles) {
    return occurrences(hay, {{0, hay.size()}}, needles);
}

std::vector<std::vector<std::size_t>> occurrences(std::string_view hay, const std::vector<std::pair<std::size_t, std::size_t>>& windows,
                                                  const std::vector<std::string>& needles) {
    std::vector<std::vector<std::size_t>> at(needles.size());
    std::size_t m = std::numeric_limits<std::size_t>::max();
    for (const std::string& n : needles) {
        if (n.size() < 2) throw std::logic_error("occurrences: a needle of fewer than two bytes");
        m = std::min(m, n.size());
    }
    std::size_t widest = 0;
    for (const auto& [lo, hi] : windows) widest = std::max(widest, hi - lo);
    if (needles.empty() || widest < m) return at;
    if (needles.size() <= FEW_NEEDLES) {
        std::vector<std::size_t> found;
        for (std::size_t k = 0; k < needles.size(); ++k)
            for (const auto& [lo, hi] : windows) {
                found.clear();
                starts_of(hay.substr(lo, hi - lo), needles[k], found);
                for (const std::size_t i : found) at[k].push_back(lo + i);
            }
        return at;
    }
    // Windows of the shortest needle's length m are looked at by their last two bytes: a pair
    // that no needle holds among its first m bytes moves the window on by m - 1, a pair that one
    // holds at j by m - 2 - j; a window whose last pair ends some needle's first m bytes is
    // compared with the needles whose first m bytes hash as the window's do (needles that share
    // their ending pair, as per-save ids of one save do, are not all compared at every window
    // that ends in it). Starts are visited in order, so each list comes out sorted.
    // The table of the moves is kept from call to call, all at "no needle holds it": a call
    // sets only the entries of its needles' pairs, and puts them back as it ends. A move is kept
    // in a byte, so that the table the search reads at every step stays in the nearest caches:
    // a longer one is cut to 254, which only moves the window on by less.
    constexpr std::uint8_t NO_PAIR = 255;
    constexpr std::uint32_t NONE = 0xffffffffu;
    thread_local std::vector<std::uint8_t> shift(65536, NO_PAIR);
    // One bit a pair, whether any needle holds it: most windows are moved on by this alone.
    thread_local std::vector<std::uint64_t> held(1024, 0);
    struct Restore {
        const std::vector<std::string>& needles;
        std::size_t m;
        ~Restore() {
            for (const std::string& n : needles) {
                const auto* q = reinterpret_cast<const unsigned char*>(n.data());
                for (std::size_t j = 0; j + 2 <= m; ++j) {
                    const unsigned h = pair_at(q + j);
                    shift[h] = NO_PAIR;
                    held[h >> 6] = 0;
                }
            }
        }
    } restore{needles, m};
    std::size_t slots = 1;
    while (slots < 2 * needles.size()) slots <<= 1;
    std::vector<std::uint32_t> first(slots, NONE);        // the first needle of each slot of the hash
    std::vector<std::uint32_t> next(needles.size(), NONE);  // the next needle of the same slot
    std::vector<std::uint64_t> key(needles.size());         // each needle's hash of its first m bytes
    for (std::size_t k = needles.size(); k-- > 0;) {
        const auto* q = reinterpret_cast<const unsigned char*>(needles[k].data());
        for (std::size_t j = 0; j + 2 <= m; ++j) {
            const unsigned h = pair_at(q + j);
            held[h >> 6] |= std::uint64_t{1} << (h & 63);
            auto& sh = shift[h];
            sh = std::min<std::uint8_t>(sh, static_cast<std::uint8_t>(std::min<std::size_t>(m - 2 - j, NO_PAIR - 1)));
        }
        key[k] = head_hash(q, m);
        auto& slot = first[key[k] & (slots - 1)];
        next[k] = slot;
        slot = static_cast<std::uint32_t>(k);
    }
    const auto most = static_cast<std::uint8_t>(std::min<std::size_t>(m - 1, NO_PAIR));
    const auto* b = reinterpret_cast<const unsigned char*>(hay.data());
    for (const auto& [lo, hi] : windows) {
        for (std::size_t end = lo + m - 1; end < hi;) {
            const unsigned h = pair_at(b + end - 1);
            if (!(held[h >> 6] >> (h & 63) & 1)) {
                end += most;
                continue;
            }
            if (const std::uint8_t s = std::min(shift[h], most)) {
                end += s;
                continue;
            }
            const std::size_t i = end + 1 - m;
            const std::uint64_t hk = head_hash(b + i, m);
            for (std::uint32_t k = first[hk & (slots - 1)]; k != NONE; k = next[k])
                if (key[k] == hk && i + needles[k].size() <= hi && std::memcmp(b + i, needles[k].data(), needles[k].size()) == 0)
                    at[k].push_back(i);
            ++end;
        }
    }
    return at;
}

std::string hex_int(long long v, int width) {
    bool neg = v < 0;
    unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::string digits = cfmt("%llx", mag);
    int pad = width - static_cast<int>(digits.size()) - (neg ? 1 : 0);
    std::string out = neg ? "-" : "";
    if (pad > 0) out.append(static_cast<std::size_t>(pad), '0');
    return out + digits;
}

}  // namespace common
