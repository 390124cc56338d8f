/*
 * Turns queue rows into tab-separated text and back, working on strings alone. Writing flattens a
 * row's settings maps, escapes the text fields and joins the columns; reading goes the opposite
 * way and splits at line feeds and tabs before it unescapes, which works because an escaped field
 * holds neither. Columns are known by position, so writer and reader must agree on their order. A
 * line that ends early still loads, with the missing fields left at their defaults.
 */
#include "app/state/duzeza_queue_file.hpp"

#include <cerrno>
#include <cstdlib>

#include "app/state/duzeza_config.hpp"

namespace duzeza {

namespace {

constexpr char ESC = '\x1b';

// Keeps empty pieces, so a line with two tabs in a row still has its later columns at the right
// index. Empty text gives one empty piece.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

long long number(const std::string& s) {
    const std::string t = trim_spaces(s);
    if (t.empty()) return 0;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    // Rejects text with no digits, text after the digits ("12x") and values outside long long.
    // errno is cleared beforehand because strtoll leaves it alone on success.
    if (errno != 0 || end == t.c_str() || *end != '\0') return 0;
    return v;
}

}  // namespace

std::string escape_field(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '\t': out += ESC; out += 't'; break;
        case '\n': out += ESC; out += 'n'; break;
        case '\r': out += ESC; out += 'r'; break;
        // ESC is escaped too, so a name that already holds ESC and "t" becomes ESC, "e", "t" and
        // does not come back as a tab.
        case ESC: out += ESC; out += 'e'; break;
        default: out += c;
        }
    }
    return out;
}

std::string unescape_field(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ESC && i + 1 < s.size()) {
            const char n = s[i + 1];
            // '\0' marks a letter that is no escape. The ESC is then copied as it stands and the
            // letter is handled on the next pass; an ESC at the very end is copied too.
            const char c = n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n == 'e' ? ESC : '\0';
            if (c != '\0') {
                out += c;
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string settings_column(const std::map<std::string, std::string>& map) {
    std::string out;
    for (const auto& [k, v] : map) out += (out.empty() ? "" : ";") + k + "=" + v;
    return out;
}

std::map<std::string, std::string> parse_settings_column(const std::string& text) {
    std::map<std::string, std::string> out;
    for (const std::string& part : split(text, ';')) {
        if (part.empty()) continue;
        // The first "=" divides the pair, so "a=b=c" gives key "a" and value "b=c". A repeated key
        // keeps its last value.
        std::size_t eq = part.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        out[part.substr(0, eq)] = part.substr(eq + 1);
    }
    return out;
}

std::string queue_file_text(const std::vector<QueueLine>& lines) {
    std::string out;
    for (const QueueLine& l : lines) {
        const QueueRow& r = l.row;
        // In other states the state, time, size, counts and build columns are written as 0 or
        // empty, but they stay in place so that the columns after them keep their index. The note
        // is written either way.
        const bool kept = r.state == RowReady || r.state == RowAttention;
        std::vector<std::string> cols = {
            escape_field(r.path),
            r.checked ? "1" : "0",
            escape_field(r.rename),
            escape_field(r.dest_folder),
            escape_field(settings_column(r.overrides)),
            escape_field(r.report_folder),
            kept ? std::to_string(r.state) : "0",
            escape_field(r.note),
            kept ? std::to_string(r.checked_mtime) : "0",
            kept ? std::to_string(r.checked_size) : "0",
            kept ? escape_field(l.counts) : "",
            kept ? std::to_string(l.build) : "0",
            r.bucket_off ? "1" : "0",
            escape_field(r.bucket_dests),
            escape_field(r.dests),
            escape_field(settings_column(r.bucket_overrides)),
            escape_field(r.bucket_folder),
            escape_field(r.bucket_report),
        };
        for (std::size_t i = 0; i < cols.size(); ++i) out += (i ? "\t" : "") + cols[i];
        out += '\n';
    }
    return out;
}

std::vector<QueueLine> parse_queue_file(const std::string& text) {
    std::vector<QueueLine> out;
    for (const std::string& line : split(text, '\n')) {
        if (trim_spaces(line).empty()) continue;
        std::vector<std::string> c = split(line, '\t');
        if (c.size() < 5) continue;
        QueueLine l;
        l.columns = c.size();
        QueueRow& r = l.row;
        r.path = unescape_field(c[0]);
        r.checked = c[1] == "1";
        r.rename = unescape_field(c[2]);
        r.dest_folder = unescape_field(c[3]);
        r.overrides = parse_settings_column(unescape_field(c[4]));
        if (c.size() >= 6) r.report_folder = unescape_field(c[5]);
        if (c.size() >= 7) r.state = static_cast<int>(number(c[6]));
        if (c.size() >= 8) r.note = unescape_field(c[7]);
        if (c.size() >= 9) r.checked_mtime = number(c[8]);
        if (c.size() >= 10) r.checked_size = number(c[9]);
        if (c.size() >= 11) l.counts = unescape_field(c[10]);
        if (c.size() >= 12) l.build = static_cast<int>(number(c[11]));
        // These three columns are taken together: a line of 13 or 14 columns leaves them at their
        // defaults. The next three follow the same rule at 18.
        if (c.size() >= 15) {
            r.bucket_off = c[12] == "1";
            r.bucket_dests = unescape_field(c[13]);
            r.dests = unescape_field(c[14]);
        }
        if (c.size() >= 18) {
            r.bucket_overrides = parse_settings_column(unescape_field(c[15]));
            r.bucket_folder = unescape_field(c[16]);
            r.bucket_report = unescape_field(c[17]);
        }
        out.push_back(std::move(l));
    }
    return out;
}

}  // namespace duzeza
