/*
 * Formats and packs the pieces that make up a project text. RppOut appends to one growing string:
 * print goes through vsnprintf, while fixed, which point uses for its two numbers, tries quick
 * integer paths first and falls back on slower formatting. The other functions keep no state
 * between calls: they quote names, hash numbers into GUID texts, pack little-endian words, split
 * comments into lines and report progress.
 */
#include "harlune/rpp/rpp_text.hpp"

#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "harlune/stages/conversion.hpp"

namespace zud {

namespace {

locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

// uselocale changes the calling thread alone, and the old locale is put back before returning. A
// formatting error appends nothing.
void RppOut::print(const char* format, ...) {
    locale_t old = uselocale(c_locale());
    char small[512];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // The result excludes the terminator: 511 characters fit, 512 take the longer path.
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        text_.append(small, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        const std::size_t at = text_.size();
        text_.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text_.data() + at, static_cast<std::size_t>(n) + 1, format, copy);
        text_.resize(at + static_cast<std::size_t>(n));
    }
    va_end(copy);
    uselocale(old);
}

namespace {

// The digits of n with a point before the last `precision` of them, into buf; its length.
int place_digits(char* buf, unsigned long long n, int precision, bool negative) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digits[32];
    int k = 32;
    while (n >= 100) {
        const unsigned r = static_cast<unsigned>(n % 100);
        n /= 100;
        digits[--k] = pairs[2 * r + 1];
        digits[--k] = pairs[2 * r];
    }
    if (n >= 10) {
        digits[--k] = pairs[2 * n + 1];
        digits[--k] = pairs[2 * n];
    } else {
        digits[--k] = static_cast<char>('0' + n);
    }
    while (32 - k <= precision) digits[--k] = '0';
    // Zeros were padded until at least one digit stands before the point: 5 at precision 2 becomes
    // 005, so 0.05.
    const int count = 32 - k, whole = count - precision;
    int len = 0;
    if (negative) buf[len++] = '-';
    std::memcpy(buf + len, digits + k, static_cast<std::size_t>(whole));
    len += whole;
    if (precision > 0) {
        buf[len++] = '.';
        std::memcpy(buf + len, digits + k + whole, static_cast<std::size_t>(precision));
        len += precision;
    }
    return len;
}

}  // namespace

void RppOut::fixed(double value, int precision) {
    static constexpr double scale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    static constexpr long double scale_l[] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L, 1e10L};
    // The common case, exactly as printf rounds it: the scaled value lies far enough from a
    // rounding tie that its computed nearest integer is the correctly rounded result.
    if (precision >= 0 && precision <= 10 && std::isfinite(value)) {
        const double x = std::fabs(value) * scale[precision];
        char buf[48];
        if (x < 1e12) {
            const double whole = std::floor(x), frac = x - whole;
            // Near 1e12 doubles lie about 0.00012 apart, so the product's error stays well inside
            // this margin and cannot carry it across a tie. 2.5 at precision 0 is a tie and goes
            // to the fallback.
            if (std::fabs(frac - 0.5) > 1e-3) {
                const auto n = static_cast<unsigned long long>(whole) + (frac > 0.5 ? 1 : 0);
                // signbit keeps the minus of -0.0, as printf does.
                text_.append(buf, static_cast<std::size_t>(place_digits(buf, n, precision, std::signbit(value))));
                return;
            }
        } else if (x < 1e17) {
            const long double xl = std::fabs(static_cast<long double>(value)) * scale_l[precision];
            const long double whole = std::floor(xl), frac = xl - whole;
            // With a 64-bit significand, long doubles near 1e17 lie about 0.008 apart, hence the
            // wider margin.
            if (std::fabs(frac - 0.5L) > 1e-2L) {
                const auto n = static_cast<unsigned long long>(whole) + (frac > 0.5L ? 1 : 0);
                text_.append(buf, static_cast<std::size_t>(place_digits(buf, n, precision, std::signbit(value))));
                return;
            }
        }
    }
    // Takes ties, huge values, infinities and NaN. The largest double has 309 digits before the
    // point, so 400 characters hold it at precisions up to 10; a result that does not fit goes to
    // print.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    if (r.ec == std::errc())
        text_.append(buf, r.ptr);
    else
        print("%.*f", precision, value);
}

void RppOut::point(std::string_view indent, double time, double value, int shape) {
    text_.append(indent);
    text_.append("PT ");
    fixed(time, 10);
    text_ += ' ';
    fixed(value, 9);
    text_ += ' ';
    if (shape >= 0 && shape <= 9)
        text_ += static_cast<char>('0' + shape);
    else
        text_.append(std::to_string(shape));
    text_ += '\n';
}

std::string rpp_quote(std::string_view text) {
    char q = '"';
    if (text.find('"') != std::string_view::npos) {
        if (text.find('\'') == std::string_view::npos)
            q = '\'';
        else if (text.find('`') == std::string_view::npos)
            q = '`';
    }
    std::string out;
    out.reserve(text.size() + 2);
    out += q;
    for (char c : text) {
        // Happens when the text holds all three quote characters, since otherwise q is one it
        // lacks.
        if (c == q)
            out += '_';
        else if (c == '\n' || c == '\r')  // a project line holds no line break; a tab it holds inside quotes
            out += ' ';
        else
            out += c;
    }
    out += q;
    return out;
}

std::string guid_text(std::uint32_t n) {
    // Arithmetic wraps at 32 bits. The multiplier is odd, so different n give different h, and h
    // is printed whole: no two numbers share a text.
    const std::uint32_t h = n * 0x9E3779B1u + 0x9E3779B9u;
    const std::uint32_t a = h * 0x85EBCA77u, b = h * 0x218A205Bu, c = h * 0x9C6B79B5u;
    char buf[64];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%04X%08X}", h, a >> 16, a & 0xFFFFu, b >> 16, b & 0xFFFFu, c);
    return buf;
}

void put_u32le(common::Bytes& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void put_channel_mask(common::Bytes& out, int channel) {
    // Two words, because shifting a 32-bit value by 32 or more is undefined. Channel 33 gives low
    // 0 and high 2; outside 0 to 63 both are 0.
    const std::uint32_t low = channel >= 0 && channel < 32 ? 1u << channel : 0u;
    const std::uint32_t high = channel >= 32 && channel < 64 ? 1u << (channel - 32) : 0u;
    put_u32le(out, low);
    put_u32le(out, high);
}

std::vector<std::string> split_note_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    auto finish = [&] {
        // A lone > would close the enclosing block of the project text, so it gets a space in
        // front.
        lines.push_back(line == ">" ? std::string(" >") : line);
        line.clear();
    };
    for (char c : text) {
        // Unsigned, as a signed char would make UTF-8 bytes negative and the control test below
        // would drop them.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            finish();
            continue;
        }
        if (u < 0x20 && c != '\t') continue;  // carriage returns and other controls
        line += c;
    }
    // Ends a last line that has no line feed; after a trailing one it adds an empty line, which
    // the loop below removes.
    finish();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

void report_writing_progress(const Conversion& s, unsigned long index, unsigned long count) {
    duzeza::Progress* p = s.progress;
    if (!p) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.24s %lu/%lu", "writing", index, count);
    p->report(3, 6, buf);
}

}  // namespace zud
