/*
 * Builds the text of the conversion report and lays it out for reading. While a conversion runs,
 * formatted text and wrapped paragraphs are appended to the string its report_text points to, and
 * without one the appends do nothing. The finished text then goes through lay_out_report, which
 * takes it line by line and wraps the long ones through report_columns. Version and timecode texts
 * are made by separate functions that share no state with the rest. Widths are counted in bytes,
 * so a character of several bytes takes up several columns.
 */
#include "harlune/front/report.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "harlune/stages/options.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

namespace {

// 16,777,216 bytes, with the terminating null counted in.
constexpr std::size_t MOST = 16u << 20;
constexpr std::size_t NOTE_WIDTH = 72;
constexpr std::size_t PAGE_WIDTH = 80;
constexpr std::size_t ROW_CUT = 44;

enum class Overflow { keep_cut, empty };

// printf into a first buffer of first bytes, then the exact size; above 16 MiB the cut
// first attempt (keep_cut) or nothing; nothing when memory runs out.
std::string vformat(std::size_t first, Overflow overflow, const char* format, va_list args) {
    // vsnprintf uses up the list it is given, so a copy is taken before the first attempt and each
    // retry works on a copy of that copy.
    va_list again;
    va_copy(again, args);
    std::string cut(first, '\0');
    int n = std::vsnprintf(cut.data(), first, format, args);
    if (n >= 0 && static_cast<std::size_t>(n) < first) {
        va_end(again);
        cut.resize(static_cast<std::size_t>(n));
        return cut;
    }
    // Drops the unused bytes after the terminating null, leaving the part of the text that fitted.
    cut.resize(std::strlen(cut.c_str()));
    std::size_t size = first;
    std::string out;
    while (true) {
        // A positive n is the full length, so one more attempt is enough: with a first buffer of
        // 2048 and n = 3000 the next is 3001 bytes. When n gives no length the size doubles, and
        // the limit below ends the loop.
        size = n > 0 ? static_cast<std::size_t>(n) + 1 : size * 2;
        if (size > MOST) {
            out = overflow == Overflow::keep_cut ? cut : std::string();
            break;
        }
        std::unique_ptr<char[]> heap(new (std::nothrow) char[size]);
        if (!heap) break;
        va_list attempt;
        va_copy(attempt, again);
        n = std::vsnprintf(heap.get(), size, format, attempt);
        va_end(attempt);
        if (n >= 0 && static_cast<std::size_t>(n) < size) {
            out.assign(heap.get(), static_cast<std::size_t>(n));
            break;
        }
    }
    va_end(again);
    return out;
}

std::string_view rstrip(std::string_view s) {
    std::size_t end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_plugin_row(std::string_view l) {
    // A row has a right-aligned number in columns 4 and 5, eight characters between the brackets
    // at 7 and 16, and text from 18 on. The length test comes first so that the fixed indexes
    // below stay inside the line. A row with nothing after column 44 is not split.
    if (l.size() <= ROW_CUT || l.substr(0, 4) != "    ") return false;
    if (!(l[4] == ' ' || is_digit(l[4])) || !is_digit(l[5]) || l[6] != ' ' || l[7] != '[' || l[16] != ']' ||
        l[17] != ' ')
        return false;
    return l.find_first_not_of(' ', ROW_CUT) != std::string_view::npos;
}

std::string lay_out_line(std::string_view l) {
    if (l.size() <= PAGE_WIDTH) return std::string(l);
    // Path lines stay whole however long they are, because a break inside a path would spoil it
    // for copying.
    if (l.starts_with("source   ") || l.starts_with("output   ") || l.starts_with("details  ")) return std::string(l);
    if (is_plugin_row(l)) {
        std::string out(rstrip(l.substr(0, ROW_CUT)));
        out += '\n';
        // The second part starts at column 18, under the text that follows the bracket, and its
        // own later lines go two columns further in.
        std::string rest = std::string(18, ' ') + std::string(rstrip(l.substr(l.find_first_not_of(' ', ROW_CUT))));
        return out + report_columns(rest, std::string(20, ' '));
    }
    // A line of nothing but spaces has no first character, and min turns that npos into the line's
    // length. Later lines are indented two more than the first, up to 40, so that room for text
    // remains.
    std::size_t lead = std::min(l.find_first_not_of(' '), l.size());
    return report_columns(l, std::string(std::min<std::size_t>(lead + 2, 40), ' '));
}

}  // namespace

void report_printf(const Conversion& s, const char* format, ...) {
    std::string* report = s.report_text;
    if (!report) return;
    va_list args;
    va_start(args, format);
    *report += vformat(4096, Overflow::keep_cut, format, args);
    va_end(args);
}

std::string format_note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Unlike report_printf, a note above the size limit becomes empty instead of being cut.
    std::string out = vformat(2048, Overflow::empty, format, args);
    va_end(args);
    return out;
}

void report_paragraph(const Conversion& s, std::string_view first_indent, std::string_view note, std::optional<std::string_view> later_indent) {
    std::string* report = s.report_text;
    if (!report) return;
    std::string_view later = later_indent.value_or(first_indent);
    std::string line(first_indent);
    // False until the first word is placed, so that word follows the indent directly, with neither
    // a joining space nor a line break. A note without words still adds a line that holds just the
    // indent.
    bool placed = false;
    std::size_t p = 0;
    while (p <= note.size()) {
        std::size_t sp = note.find(' ', p);
        if (sp == std::string_view::npos) sp = note.size();
        std::string_view word = note.substr(p, sp - p);
        p = sp + 1;
        if (word.empty()) continue;
        if (placed) {
            // The 1 is the joining space, so a line may reach 72 bytes: 66 on the line and a word
            // of 5 give 72 and stay, while a word of 6 opens a new line. A word too long for any
            // line is not broken.
            if (word.size() + line.size() + 1 < NOTE_WIDTH + 1) {
                line += ' ';
            } else {
                *report += line + '\n';
                line = later;
            }
        }
        line += word;
        placed = true;
    }
    *report += line + '\n';
}

std::string report_columns(std::string_view line, std::string_view continuation) {
    std::size_t lead = std::min(line.find_first_not_of(' '), line.size());
    std::string cur(line.substr(0, lead));
    // Splitting at every single space turns a run of spaces into empty words, and each word gets
    // its space back below. Columns lined up with several spaces therefore survive.
    std::vector<std::string_view> words;
    std::string_view rest = line.substr(lead);
    for (std::size_t p = 0;;) {
        std::size_t sp = rest.find(' ', p);
        if (sp == std::string_view::npos) {
            words.push_back(rest.substr(p));
            break;
        }
        words.push_back(rest.substr(p, sp - p));
        p = sp + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        bool only_spaces = cur.find_first_not_of(' ') == std::string::npos;
        // cur already ends in a space, so 75 bytes and a word of 5 fill the line to 80, and a word
        // of 6 wraps. A line that holds nothing but indent takes the word whatever its length;
        // otherwise an overlong word would never be placed.
        if (!only_spaces && cur.size() + words[i].size() > PAGE_WIDTH) {
            // Only trailing spaces left: they end the line rather than open an empty one.
            std::size_t next = i;
            while (next < words.size() && words[next].empty()) ++next;
            if (next == words.size()) break;
            out += rstrip(cur);
            out += '\n';
            cur = continuation;
            // Empty words at the break are skipped, so the new line begins with text right after
            // the continuation.
            i = next;
        }
        cur += words[i];
        cur += ' ';
    }
    out += rstrip(cur);
    return out;
}

std::string lay_out_report(std::string_view text) {
    std::string out;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t nl = text.find('\n', p);
        bool has_newline = nl != std::string_view::npos;
        std::string_view l = text.substr(p, (has_newline ? nl : text.size()) - p);
        out += lay_out_line(l);
        // A last line without a newline stays without one.
        if (has_newline) out += '\n';
        p = has_newline ? nl + 1 : text.size();
    }
    return out;
}

std::string trim_trailing_spaces(std::string_view text) { return std::string(rstrip(text)); }

std::string public_for_people(std::string_view version) {
    std::size_t dash = version.find('-');
    std::string base(version.substr(0, dash));
    std::string suffix(dash == std::string_view::npos ? std::string_view() : version.substr(dash + 1));
    // Just a version with exactly two dots loses its last ".0": 2.0.0 becomes 2.0, while 2.0 and
    // 1.2.3 stay as they are.
    if (std::count(base.begin(), base.end(), '.') == 2 && base.ends_with(".0")) base.resize(base.size() - 2);
    std::replace(suffix.begin(), suffix.end(), '-', ' ');
    std::replace(suffix.begin(), suffix.end(), '.', ' ');
    return suffix.empty() ? base : base + " " + suffix;
}

std::string public_for_people() { return public_for_people(VERSION); }

std::string tc_string(std::uint32_t frames, int rate, bool drop) {
    if (rate <= 0) rate = 30;  // no rate stated: the default timecode rate
    const std::uint64_t r = static_cast<std::uint64_t>(rate);
    std::uint64_t shown = frames;
    // Drop-frame counting skips labels, not frames: at rate 30, two in each minute except every
    // tenth. Ten minutes thus hold 18000 - 18 = 17982 frames, and a shortened minute 1798. Frame
    // 1800 gives d = 0, m2 = 1798 and q = 1, so it is shown as 1802, which is 00:01:00;02. k
    // scales this for multiples of 30. Other rates keep the plain count and just get the ";".
    if (drop && rate >= 30 && rate % 30 == 0) {
        std::uint64_t k = r / 30;
        std::uint64_t d = frames / (17982 * k), m = frames % (17982 * k);
        std::uint64_t m2 = m < 2 * k ? 0 : m - 2 * k;
        std::uint64_t q = m2 / (1798 * k);
        shown = frames + 18 * k * d + 2 * k * q;
    }
    std::uint64_t seconds = shown / r, ff = shown % r;
    char buf[64];
    // Above rate 100 the frame number can reach 100 or more and takes three digits; at exactly 100
    // it ends at 99.
    std::snprintf(buf, sizeof buf, rate > 100 ? "%02u:%02u:%02u%c%03u" : "%02u:%02u:%02u%c%02u",
                  static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                  static_cast<unsigned>(seconds % 60), drop ? ';' : ':', static_cast<unsigned>(ff));
    return buf;
}

}  // namespace zud
