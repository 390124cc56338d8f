/*
 * Holds the text and byte helpers for writing a REAPER project: formatted output, quoting, GUIDs,
 * base64, little-endian fields, note lines and progress. RppOut::print gathers formatted text in
 * one growing string, while the free functions build values or append to a buffer the caller owns.
 * Apart from the progress report, which goes through the shared state, they depend on their
 * arguments alone.
 */
#include "harlune/rpp_text.hpp"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

#include "harlune/state.hpp"

namespace zud {

namespace {

locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

// Formats under the C locale, so a user locale with a decimal comma cannot alter numbers in the
// project; uselocale affects this thread alone and is put back at the end. A formatting error
// appends nothing.
void RppOut::print(const char* format, ...) {
    locale_t old = uselocale(c_locale());
    char small[512];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so the second pass for text of 512 characters or more
    // needs its own copy.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        text_.append(small, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        const std::size_t at = text_.size();
        // One extra byte makes room for the terminator, which the second resize cuts off again.
        text_.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text_.data() + at, static_cast<std::size_t>(n) + 1, format, copy);
        text_.resize(at + static_cast<std::size_t>(n));
    }
    va_end(copy);
    uselocale(old);
}

// Takes the first of double quote, single quote and backtick that the text lacks: 5" tom is
// wrapped in single quotes. If it contains all three, double quotes are used and inner ones become
// underscores. Tabs and line breaks turn into spaces to keep the value on one line.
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
        if (c == q)
            out += '_';
        else if (c == '\t' || c == '\n' || c == '\r')
            out += ' ';
        else
            out += c;
    }
    out += q;
    return out;
}

// The same n gives the same GUID, and since the multiplier is odd, different n differ in the first
// eight digits.
std::string guid_text(std::uint32_t n) {
    const std::uint32_t h = n * 0x9E3779B1u + 0x9E3779B9u;
    const std::uint32_t a = h * 0x85EBCA77u, b = h * 0x218A205Bu, c = h * 0x9C6B79B5u;
    char buf[64];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%04X%08X}", h, a >> 16, a & 0xFFFFu, b >> 16, b & 0xFFFFu, c);
    return buf;
}

std::string base64_encode(std::string_view in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(in[k])); };
    for (; i + 3 <= in.size(); i += 3) {
        const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
    // Leftover bytes are padded to four characters: "M" becomes "TQ==" and "Ma" becomes "TWE=".
    if (in.size() - i == 1) {
        const std::uint32_t v = byte(i) << 16;
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += "==";
    } else if (in.size() - i == 2) {
        const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

void put_u32le(common::Bytes& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Appends eight bytes in every case. Channel 33 gives a low word of 0 and a high word of 2; a
// channel outside 0 to 63 gives two zero words.
void put_channel_mask(common::Bytes& out, int channel) {
    const std::uint32_t low = channel >= 0 && channel < 32 ? 1u << channel : 0u;
    const std::uint32_t high = channel >= 32 && channel < 64 ? 1u << (channel - 32) : 0u;
    put_u32le(out, low);
    put_u32le(out, high);
}

std::vector<std::string> split_note_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    auto finish = [&] {
        // A lone ">" would close the enclosing project block, so it gets a leading space.
        lines.push_back(line == ">" ? std::string(" >") : line);
        line.clear();
    };
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            finish();
            continue;
        }
        if (u < 0x20 && c != '\t') continue;  // carriage returns and other controls
        line += c;
    }
    // Stores the last line, which may have no newline; the loop below drops empty lines at the end
    // but keeps those in between.
    finish();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

void report_writing_progress(unsigned long index, unsigned long count) {
    duzeza::Progress* p = state().progress;
    if (!p) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.24s %lu/%lu", "writing", index, count);
    p->report(3, 6, buf);
}

}  // namespace zud
