#include "sorvant/report_wording.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace report_wording {

namespace fs = std::filesystem;

namespace {

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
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

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A table's lines, with LF, CR LF and lone CR line ends; a last line without an end counts.
std::vector<std::string_view> table_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t i = 0, start = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

// The highest group number a wording names, in a macro or a "$N"; -1 where it names none.
long highest_group(std::string_view wording) {
    static const pattern::Regex macro{MACRO_RE};
    static const pattern::Regex ref{R"(\$(\d+))"};
    long top = -1;
    auto number = [](std::string_view d) {
        long v = 0;
        auto r = std::from_chars(d.data(), d.data() + d.size(), v);
        return r.ec == std::errc() ? v : std::numeric_limits<long>::max();
    };
    for (const auto& m : macro.find_all(wording)) top = std::max(top, number(m.group(1)));
    for (const auto& m : ref.find_all(wording)) top = std::max(top, number(m.group(1)));
    return top;
}

Rules read_table(const std::string& path) {
    std::string bytes;
    try {
        bytes = common::read_file(path);
    } catch (const std::system_error& e) {
        throw TableError(base_name(path) + " cannot be read (" + e.code().message() + ")");
    }
    if (!common::is_valid_utf8(bytes))
        throw TableError(base_name(path) + " is not UTF-8 text");
    std::string name = base_name(path);
    Rules rows;
    auto lines = table_lines(bytes);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string_view line = lines[k];
        if (!common::has_content(line) || line.front() == '#') continue;
        std::string place = common::cfmt("%s:%zu", name.c_str(), k + 1);
        std::size_t tab = line.find('\t');
        std::string_view pat = line.substr(0, tab);
        std::string_view wording;
        if (tab != std::string_view::npos) {
            wording = line.substr(tab + 1);
            wording = wording.substr(0, wording.find('\t'));
        }
        bool inline_row = !pat.empty() && pat.front() == '~';
        std::string text = inline_row ? expand(pat.substr(1)) : "^(?:" + expand(pat) + ")$";
        std::optional<pattern::Regex> rx;
        try {
            rx.emplace(text);
        } catch (const pattern::PatternError& e) {
            throw TableError(place + ": the pattern does not compile (" + e.what() + ")");
        }
        long top = highest_group(wording);
        if (top > rx->groups())
            throw TableError(place + ": the wording names group " + std::to_string(top) +
                             ", which its pattern lacks");
        rows.push_back(Row{std::move(*rx), std::string(wording), std::move(place), inline_row});
    }
    return rows;
}

// Whether a group's text reads as a decimal number whose value is exactly 1.
bool is_one(std::string_view g) {
    static const pattern::Regex number{R"([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)"};
    std::string t(common::strip_space(g));
    if (!number.fullmatch(t)) return false;
    return std::strtod(t.c_str(), nullptr) == 1.0;
}

const std::string& singular_of(std::string_view verb) {
    for (const auto& [many, one] : SINGULAR_VERB())
        if (many == verb) return one;
    static const std::string none;
    return none;
}

// The text with its last word (after the last blank) made singular.
std::string singular_last(std::string_view s) {
    std::size_t sp = s.rfind(' ');
    std::size_t at = sp == std::string_view::npos ? 0 : sp + 1;
    return std::string(s.substr(0, at)) + singular_of(s.substr(at));
}

// Pattern text of a clause run: as few clause characters as possible, none where " and "
// begins.
constexpr std::string_view CLAUSE = R"((?:(?! and )[^,;:.()'\"])*?)";

const pattern::Regex& plural_re() {
    static const pattern::Regex rx = [] {
        std::string verbs;
        for (const auto& [many, one] : SINGULAR_VERB()) verbs += (verbs.empty() ? "" : "|") + many;
        std::string text = R"((?<![\w.])(\d+)((?: [A-Za-z][\w/-]*){0,2}) ([A-Za-z][\w-]*)\(s\)((?: that| which)? (?:)" +
                           verbs + R"()\b)?()" + std::string(CLAUSE) + R"( (?:are|were|have)\b)?)";
        return pattern::Regex(text);
    }();
    return rx;
}

const pattern::Regex& one_of_the_re() {
    static const pattern::Regex rx(R"((\b1 of the \d+ )" + std::string(CLAUSE) + R"() (are|were|have)\b)");
    return rx;
}

const pattern::Regex& index_word_re() {
    static const pattern::Regex rx(
        R"((?:track|bar|band|lane|take|channel|outputs?|inputs?|slot|group|number|no\.) $)");
    return rx;
}

std::string one(std::string_view text, const pattern::Match& m) {
    if (index_word_re().search(text.substr(0, m.start(1)))) return std::string(m.group(0));
    std::string_view count = m.group(1);
    bool single = count == "1";
    std::string verb(m.group(4));
    if (single && !verb.empty()) verb = singular_last(verb);
    std::string tail(m.group(5));
    if (single && !tail.empty()) tail = singular_last(tail);
    std::string out(count);
    out += m.group(2);
    out += ' ';
    out += m.group(3);
    if (!single) out += 's';
    return out + verb + tail;
}

}  // namespace

const std::string& here() {
    static const std::string folder = [] {
        std::string f = common::exe_folder();
        if (f.empty()) {
            std::error_code ec;
            f = fs::current_path(ec).string();
        }
        return f;
    }();
    return folder;
}

std::string module_folder() { return fs::path(__FILE__).parent_path().string(); }

WordingTables::WordingTables(std::vector<std::string> folders) : folders_(std::move(folders)) {}

std::vector<std::string> WordingTables::table_paths() const {
    const std::string stem(TABLE.substr(0, TABLE.size() - 4));  // "sorvant_wording"
    const std::string ext = ".tsv";
    for (const auto& folder : folders_) {
        std::vector<std::string> found;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name.size() >= stem.size() + ext.size() && starts_with(name, stem) &&
                name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
                found.push_back((fs::path(folder) / name).string());
        }
        if (!found.empty()) {
            std::sort(found.begin(), found.end());
            return found;
        }
    }
    return {};
}

const Rules& WordingTables::rules() {
    if (!held_) held_ = load(table_paths());
    return *held_;
}

std::optional<std::string> WordingTables::rules_or_absent() {
    try {
        rules();
        return std::nullopt;
    } catch (const TableError& e) {
        held_ = Rules{};
        return std::string(e.what());
    }
}

WordingTables& default_tables() {
    static WordingTables tables({here(), module_folder()});
    return tables;
}

std::vector<std::string> table_paths() { return default_tables().table_paths(); }

std::string expand(std::string_view pat) {
    std::string out(pat);
    for (const auto& [shorthand, text] : SHORT()) out = replace_all(out, shorthand, text);
    return out;
}

const Rules& load() { return default_tables().rules(); }

Rules load(const std::vector<std::string>& paths) {
    Rules all;
    for (const auto& p : paths) {
        Rules rows = read_table(p);
        all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    return all;
}

std::string fill(std::string_view wording, const pattern::Match& m) {
    static const pattern::Regex macro{MACRO_RE};
    static const pattern::Regex ref{R"(\$(\d+))"};
    auto group_of = [&](std::string_view digits) -> std::string_view {
        int n = -1;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (r.ec != std::errc() || n > m.groups())
            throw TableError("the wording '" + std::string(wording) + "' names group " +
                             std::string(digits) + ", which its pattern lacks");
        return m.group(n);
    };
    std::string chosen = macro.replace(wording, [&](const pattern::Match& mm) {
        return std::string(is_one(group_of(mm.group(1))) ? mm.group(2) : mm.group(3));
    });
    return ref.replace(chosen, [&](const pattern::Match& mm) { return std::string(group_of(mm.group(1))); });
}

std::string formal(std::string_view text, const Rules* rules) {
    const Rules& rows = rules ? *rules : load();
    for (const auto& row : rows) {
        if (row.inline_row) continue;
        if (auto m = row.rx.match(text)) return fill(row.wording, *m);
    }
    std::string out(text);
    for (const auto& row : rows) {
        if (!row.inline_row) continue;
        out = row.rx.replace(out, [&](const pattern::Match& m) { return fill(row.wording, m); });
    }
    return out;
}

std::optional<std::string> matched(std::string_view text, const Rules* rules) {
    const Rules& rows = rules ? *rules : load();
    for (const auto& row : rows)
        if (!row.inline_row && row.rx.match(text)) return row.place;
    if (formal(text, &rows) != text) return std::string("inline");
    return std::nullopt;
}

std::string plural_fix(std::string_view text) {
    std::string first = plural_re().replace(text, [&](const pattern::Match& m) { return one(text, m); });
    return one_of_the_re().replace(first, [](const pattern::Match& m) {
        return std::string(m.group(1)) + " " + singular_of(m.group(2));
    });
}

std::string reported(std::string_view text, const Rules* rules) {
    return plural_fix(replace_all(formal(text, rules), "this tool", "the converter"));
}

std::optional<std::string> split_where(std::string_view line) {
    static const pattern::Regex track_place(
        common::cfmt(R"(^track \d+ %s((?:, (?:[^:'\"]|%s)*?)?): )", REPR.data(), REPR.data()));
    static const pattern::Regex other_place(common::cfmt(
        R"(^(?:master|project|the project|the session|aux track %s|(?:marker|region) \d+ %s(?: at [^:]*)?): )",
        REPR.data(), REPR.data()));
    std::string_view t = common::strip_space(line);
    if (auto m = track_place.match(t)) return std::string(t.substr(m->end()));
    if (auto m = other_place.match(t)) return std::string(t.substr(m->end()));
    return std::nullopt;
}

}  // namespace report_wording
