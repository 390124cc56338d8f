/*
 * Rewrites the converter's own sentences in formal wording, driven by rows of tab-separated
 * tables, and offers developer commands that test those tables against reports. WordingTables
 * picks the table files and loads them on first use; functions given a null Rules pointer fall
 * back to that one shared instance. A sentence goes through formal (whole-sentence rows, then
 * inline rows), a fixed phrase swap and plural_fix, with reported as the entry for the whole
 * chain. On the developer side, sentences pulls sentences out of lab reports and feeds them to
 * survey and check, while lint reads customer reports directly and needs no table. Row order
 * matters throughout, because the first whole-sentence row that matches wins.
 */
#include "sorvant/report/report_wording.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/exe_folder.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace report_wording {

namespace fs = std::filesystem;

using common::replace_all;

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.starts_with(p); }

// A table's lines, with LF, CR LF and lone CR line ends; a last line without an end counts.
std::vector<std::string_view> table_lines(std::string_view text) {
    // The views point into the caller's text, which must outlive them. Blank lines are kept as
    // empty entries, so an index plus one is the line number in the file.
    std::vector<std::string_view> lines;
    std::size_t i = 0, start = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(text.substr(start, i - start));
            // CR LF is one line end: without this skip, "a\r\nb" would give an extra empty line
            // between a and b and shift every later line number.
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

// Throws TableError on the first fault, so a table is taken whole or not at all. The message
// carries the file name, and for a bad row its line number too, in the form name:line.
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
        // Skipped lines still advance k, so the place of a later row stays its true line number. A
        // comment sign counts only as the very first character.
        if (!common::has_content(line) || line.front() == '#') continue;
        std::string place = common::cfmt("%s:%zu", name.c_str(), k + 1);
        std::size_t tab = line.find('\t');
        std::string_view pat = line.substr(0, tab);
        std::string_view wording;
        if (tab != std::string_view::npos) {
            wording = line.substr(tab + 1);
            // Text after a second tab is dropped. A row without a tab keeps an empty wording.
            wording = wording.substr(0, wording.find('\t'));
        }
        bool inline_row = !pat.empty() && pat.front() == '~';
        // The wrapping group holds alternation inside both anchors: a|b becomes ^(?:a|b)$, where
        // ^a|b$ would accept anything that starts with a. It does not capture, so $1 in the
        // wording still means the first group the row's author wrote. A leading ~ marks an inline
        // row, which stays unanchored and can match inside a sentence.
        std::string text = inline_row ? expand(pat.substr(1)) : "^(?:" + expand(pat) + ")$";
        std::optional<pattern::Regex> rx;
        try {
            rx.emplace(text);
        } catch (const pattern::PatternError& e) {
            throw TableError(place + ": the pattern does not compile (" + e.what() + ")");
        }
        // Checked while loading, so a wrong group number is reported with its row and not first
        // met when a sentence happens to match. A wording without references gives -1 and passes
        // for any pattern.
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
    // The full match comes before strtod because strtod also accepts a numeric prefix or a
    // hexadecimal form: "1 dB" or "0x1" would otherwise count as 1. With it, "1", "+1.0" and
    // "10e-1" are one, and "-1" and "1 dB" are not.
    static const pattern::Regex number{R"([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)"};
    std::string t(common::strip_space(g));
    if (!number.fullmatch(t)) return false;
    return std::strtod(t.c_str(), nullptr) == 1.0;
}

// A verb that SINGULAR_VERB lacks gives an empty string, so a caller would lose the word. Each
// verb that a pattern here lets through therefore needs an entry in that table.
const std::string& singular_of(std::string_view verb) {
    for (const auto& [many, one] : SINGULAR_VERB())
        if (many == verb) return one;
    static const std::string none;
    return none;
}

// The text with its last word (after the last blank) made singular.
std::string singular_last(std::string_view s) {
    // The blank itself stays in the kept part: " that have" splits into " that " and "have", and
    // only "have" is looked up. Without a blank the whole text is the verb.
    std::size_t sp = s.rfind(' ');
    std::size_t at = sp == std::string_view::npos ? 0 : sp + 1;
    return std::string(s.substr(0, at)) + singular_of(s.substr(at));
}

// Pattern text of a clause run: as few clause characters as possible, none where " and "
// begins.
constexpr std::string_view CLAUSE = R"((?:(?! and )[^,;:.()'\"])*?)";

// Groups: 1 the count, 2 up to two words before the noun, 3 the noun, 4 a verb straight after
// "(s)", with "that" or "which" if present, 5 a later are, were or have in the same clause. The
// lookbehind keeps a count from starting inside "1.5" or "x3". The function one depends on this
// numbering.
const pattern::Regex& plural_re() {
    static const pattern::Regex rx = [] {
        std::string verbs;
        // The verbs are joined as pattern text without escaping, so an entry with a special
        // character would change the pattern.
        for (const auto& [many, one] : SINGULAR_VERB()) verbs += (verbs.empty() ? "" : "|") + many;
        std::string text = R"((?<![\w.])(\d+)((?: [A-Za-z][\w/-]*){0,2}) ([A-Za-z][\w-]*)\(s\)((?: that| which)? (?:)" +
                           verbs + R"()\b)?()" + std::string(CLAUSE) + R"( (?:are|were|have)\b)?)";
        return pattern::Regex(text);
    }();
    return rx;
}

// Here the verb belongs to the 1 and not to the second number. The clause run admits no bracket,
// so a "(s)" still in the text would stop the match; plural_fix removes those first.
const pattern::Regex& one_of_the_re() {
    static const pattern::Regex rx(R"((\b1 of the \d+ )" + std::string(CLAUSE) + R"() (are|were|have)\b)");
    return rx;
}

// Words that make the following number a name and not a count. The pattern is anchored at the end,
// and is searched in the text that stops just before the number.
const pattern::Regex& index_word_re() {
    static const pattern::Regex rx(
        R"((?:track|bar|band|lane|take|channel|outputs?|inputs?|slot|group|number|no\.) $)");
    return rx;
}

// Builds the replacement for one plural_re match; text must be the string that was searched, since
// the offset of the count is applied to it. Only the exact digits "1" are singular, so "0 item(s)"
// becomes "0 items". For "1 item(s) that have" the "(s)" goes and "have" is replaced by its
// singular, while for 2 the verbs stay.
std::string one(std::string_view text, const pattern::Match& m) {
    // In "track 3 item(s)" the 3 is an index, so the match is put back unchanged, "(s)" included.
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

// Worked out once, so a later change of the current directory has no effect. The current directory
// stands in only when the program's own folder is unknown.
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

// The folder of this source file as the compiler was given it, which lets a build find tables kept
// beside the source.
std::string module_folder() { return fs::path(__FILE__).parent_path().string(); }

WordingTables::WordingTables(std::vector<std::string> folders) : folders_(std::move(folders)) {}

// Folders are tried in the order given, and the first that holds a matching table supplies all of
// them; tables of two folders are never mixed. A folder that cannot be opened counts as one
// without tables. With none found the result is empty, which loads as no rows and not as an error.
std::vector<std::string> WordingTables::table_paths() const {
    const std::string stem(TABLE.substr(0, TABLE.size() - 4));  // "sorvant_wording"
    const std::string ext = ".tsv";
    for (const auto& folder : folders_) {
        std::vector<std::string> found;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            // The length test keeps stem and extension from overlapping and the subtraction below
            // from wrapping on short names.
            if (name.size() >= stem.size() + ext.size() && starts_with(name, stem) &&
                name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
                found.push_back((fs::path(folder) / name).string());
        }
        if (!found.empty()) {
            // Directory order is unspecified, while row order decides which wording wins; sorting
            // makes the result the same on every machine.
            std::sort(found.begin(), found.end());
            return found;
        }
    }
    return {};
}

const Rules& WordingTables::rules() {
    // If load throws, held_ stays empty, so the next call tries the files again. After a success
    // the tables are not read again, and later edits to them go unseen.
    if (!held_) held_ = load(table_paths());
    return *held_;
}

// Returns the message of a TableError, or nothing when the tables loaded.
std::optional<std::string> WordingTables::rules_or_absent() {
    try {
        rules();
        return std::nullopt;
    } catch (const TableError& e) {
        // An empty rule set is held from here on, so later calls of rules succeed and sentences
        // pass formal unchanged in place of raising the same error each time.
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
    // Each shorthand works on the result of the one before, so a replacement text may itself
    // contain a shorthand that comes later in SHORT, but not one that came earlier.
    for (const auto& [shorthand, text] : SHORT()) out = replace_all(out, shorthand, text);
    return out;
}

const Rules& load() { return default_tables().rules(); }

// Rows keep the order of the paths and, within a file, of its lines; formal relies on that. A
// fault in any one file throws and discards the rows of the others.
Rules load(const std::vector<std::string>& paths) {
    Rules all;
    for (const auto& p : paths) {
        Rules rows = read_table(p);
        all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    return all;
}

long highest_group(std::string_view wording) {
    static const pattern::Regex macro{MACRO_RE};
    static const pattern::Regex ref{R"(\$(\d+))"};
    long top = -1;
    // A number too large for long becomes the largest long, so the check in read_table refuses it.
    auto number = [](std::string_view d) {
        long v = 0;
        auto r = std::from_chars(d.data(), d.data() + d.size(), v);
        return r.ec == std::errc() ? v : std::numeric_limits<long>::max();
    };
    for (const auto& m : macro.find_all(wording)) top = std::max(top, number(m.group(1)));
    for (const auto& m : ref.find_all(wording)) top = std::max(top, number(m.group(1)));
    return top;
}

// Group 1 of a macro match is a group number of the row's pattern, group 2 the text for a value of
// one, group 3 the text for anything else. A reference takes all the digits that follow, so $12
// means group 12 and never group 1 followed by a 2.
std::string fill(std::string_view wording, const pattern::Match& m) {
    static const pattern::Regex macro{MACRO_RE};
    static const pattern::Regex ref{R"(\$(\d+))"};
    auto group_of = [&](std::string_view digits) -> std::string_view {
        int n = -1;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // Rows from read_table have passed this test already; it guards rules that were put
        // together in another way.
        if (r.ec != std::errc() || n > m.groups())
            throw TableError("the wording '" + std::string(wording) + "' names group " +
                             std::string(digits) + ", which its pattern lacks");
        return m.group(n);
    };
    // Neither a macro nor a reference can be in a wording without its braces or dollar sign.
    if (wording.find('{') == std::string_view::npos && wording.find('$') == std::string_view::npos)
        return std::string(wording);
    // Macros go first, so the text they choose may hold $N references, which the second step
    // fills. Sentence text enters only in that last step and is not scanned again, so a "$5" in a
    // quoted name stays as it is.
    std::string chosen = macro.replace(wording, [&](const pattern::Match& mm) {
        return std::string(is_one(group_of(mm.group(1))) ? mm.group(2) : mm.group(3));
    });
    return ref.replace(chosen, [&](const pattern::Match& mm) { return std::string(group_of(mm.group(1))); });
}

// A null pointer means the shared tables, which may load here and throw TableError; an empty Rules
// means no rows at all.
std::string formal(std::string_view text, const Rules* rules) {
    const Rules& rows = rules ? *rules : load();
    for (const auto& row : rows) {
        // Whole-sentence rows are tried before any inline row, wherever each stands in the table,
        // and a match returns at once, so inline rows never touch its wording.
        if (row.inline_row) continue;
        if (auto m = row.rx.match(text)) return fill(row.wording, *m);
    }
    std::string out(text);
    // Inline rows add up: each works on the output of the one before, so an earlier row can create
    // or remove the text a later one looks for.
    for (const auto& row : rows) {
        if (!row.inline_row) continue;
        out = row.rx.replace(out, [&](const pattern::Match& m) { return fill(row.wording, m); });
    }
    return out;
}

// Gives the place (file:line) of the whole-sentence row that formal would use, or "inline" when
// only inline rows change the text.
std::optional<std::string> matched(std::string_view text, const Rules* rules) {
    const Rules& rows = rules ? *rules : load();
    for (const auto& row : rows)
        if (!row.inline_row && row.rx.match(text)) return row.place;
    // An inline row that matches but leaves the text the same does not count, whereas a
    // whole-sentence row counts even if its wording equals the sentence.
    if (formal(text, &rows) != text) return std::string("inline");
    return std::nullopt;
}

// The order of the passes matters. "1 of the 4 track(s) are" first becomes "1 of the 4 tracks
// are", because plural_re takes the 4 as its count; only then can one_of_the_re reach the verb and
// make it agree with the 1.
std::string plural_fix(std::string_view text) {
    std::string first = plural_re().replace(text, [&](const pattern::Match& m) { return one(text, m); });
    return one_of_the_re().replace(first, [](const pattern::Match& m) {
        return std::string(m.group(1)) + " " + singular_of(m.group(2));
    });
}

// Table patterns see the sentence before the phrase swap, so a row must be written with "this
// tool". The plural step runs last and so also settles a "(s)" that came from a wording.
std::string reported(std::string_view text, const Rules* rules) {
    return plural_fix(replace_all(formal(text, rules), "this tool", "the converter"));
}

// Cuts the place from the front of a report line and returns the rest, or nothing when the line
// names no place this knows. "track 3 'Bass', take 2: gain was dropped" gives "gain was dropped".
std::optional<std::string> split_where(std::string_view line) {
    // Quote characters are admitted only as part of a whole quoted name, so a colon inside a name
    // does not end the place early.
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

// ---- Sentence shapes, facts and style faults ----

namespace {

const pattern::Regex& repr_re() {
    static const pattern::Regex rx{REPR};
    return rx;
}

const pattern::Regex& signed_number_re() {
    static const pattern::Regex rx{R"([+-]?\d+(?:\.\d+)?)"};
    return rx;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

// Sentences that differ only in names and numbers get the same key, which survey groups by: "moved
// by -3.5 dB" and "moved by 2 dB" both become "moved by N dB". The inserted texts hold no digits
// or quotes, so a later pass leaves them alone.
std::string shape(std::string_view text) {
    static const pattern::Regex plugin{PLUGIN_RE};
    std::string s = plugin.replace(text, "plug-in P");
    s = repr_re().replace(s, "Q");
    return signed_number_re().replace(s, "N");
}

std::pair<std::vector<std::string>, std::vector<std::string>> facts(std::string_view text) {
    // A quoted name counts only with a blank, an opening bracket or the start before it, and a
    // blank, punctuation or the end after it. This keeps an apostrophe within a word from opening
    // a name.
    static const pattern::Regex framed(common::cfmt(R"((?:(?<=^)|(?<=[\s(\[]))(%s)(?=[\s,;:.)\]]|$))", REPR.data()));
    static const pattern::Regex number{R"(\d+(?:\.\d+)?)"};
    std::vector<std::string> quoted, numbers;
    for (const auto& m : framed.find_all(text)) quoted.push_back(m.str(1));
    // Names are blanked out before the numbers are gathered, so the 2 in 'Bass 2' is checked as
    // part of the name and not as a number of its own.
    std::string rest = framed.replace(text, " ");
    for (const auto& m : number.find_all(rest)) numbers.push_back(m.str());
    return {quoted, numbers};
}

// Returns one entry for each kind of fault, or an empty list. The vocabulary must hold lower-case
// words: it decides which capitals are ordinary words written for emphasis, and an abbreviation
// missing from it is not reported.
std::vector<std::string> style_faults(std::string_view out, std::string_view src, const std::set<std::string>& vocab) {
    static const pattern::Regex unfilled{R"([${}])"};
    static const pattern::Regex paths{
        R"((?i)\S*[\\/]\S*|\S+\.(?:wav|aif|aiff|mp3|flac|ogg|opus|wv|m4a|mxf|mov|mp4|w64|bwf)\b)"};
    static const pattern::Regex capitals{R"(\b[A-Z][A-Z0-9]{2,}\b)"};
    std::vector<std::string> faults;
    if (contains(out, "(s)")) faults.push_back("(s)");
    if (contains(out, "this tool")) faults.push_back("this tool");
    if (contains(out, "\u2013") || contains(out, "\u2014")) faults.push_back("dash");
    // Quoted names come from the user's project and may hold braces or capitals, so they are
    // removed first. A brace or dollar sign that the source sentence has outside its names is
    // likewise not taken for a leftover macro.
    std::string reduced_out = repr_re().replace(out, "");
    std::string reduced_src = repr_re().replace(src, "");
    if (unfilled.search(reduced_out) && !unfilled.search(reduced_src)) faults.push_back("macro left");
    // Paths and audio file names go too, since their capitals are not the converter's wording.
    std::string plain = paths.replace(reduced_out, " ");
    const auto& ok = CAPS_OK();
    // A set, so that each word is listed once and in sorted order.
    std::set<std::string> kept;
    for (const auto& m : capitals.find_all(plain)) {
        std::string w = m.str();
        if (std::find(ok.begin(), ok.end(), w) != ok.end()) continue;
        if (vocab.count(common::unicode_lower(w))) kept.insert(w);
    }
    if (!kept.empty()) {
        std::string line = "capitals:";
        for (const auto& w : kept) line += " " + w;
        faults.push_back(line);
    }
    return faults;
}

// ---- Sentences of lab reports ----

namespace {

bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A whole text file as UTF-8 (undecodable bytes as U+FFFD); none where it cannot be read.
std::optional<std::string> read_lenient(const std::string& path) {
    try {
        return common::utf8_lenient(common::read_file(path));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// A path that is not a directory is passed on whatever its name, even if it does not exist;
// sentences then skips it when reading fails. A directory is searched one level deep, without
// hidden files and *.out.txt.
std::vector<std::string> lab_reports(const std::vector<std::string>& paths) {
    std::vector<std::string> reports;
    for (const auto& p : paths) {
        std::error_code ec;
        if (!fs::is_directory(p, ec)) {
            reports.push_back(p);
            continue;
        }
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name.empty() || name.front() == '.' || !ends_with(name, ".txt") || ends_with(name, ".out.txt")) continue;
            reports.push_back((fs::path(p) / name).string());
        }
    }
    return reports;
}

}  // namespace

// Calls each for every occurrence, repeats included, in report and line order. The strings passed
// are valid only during the call. The kind of each sentence goes to gathered when that is given.
void sentences(const std::vector<std::string>& paths,
               const std::function<void(const std::string& report, const std::string& sentence)>& each,
               SentenceKinds* gathered) {
    // The optional drive letter lets "C:\x\a.wav: reason" match, since the rest of the file part
    // may hold no colon.
    static const pattern::Regex file_reason{R"(^\s*(?:[A-Za-z]:)?[^:]*\.\w+: (.*)$)"};
    static const pattern::Regex plugin_reason{R"(^plug-in .*?: NOT written(?: as [^:]*)?: (.*)$)"};
    SentenceKinds own;
    SentenceKinds& kinds = gathered ? *gathered : own;
    for (const auto& report : lab_reports(paths)) {
        auto text = read_lenient(report);
        if (!text) continue;
        const std::string* section = nullptr;
        for (std::string_view line : table_lines(*text)) {
            // An unindented line closes the current section and may open another; a blank line
            // does neither, so a section can contain gaps.
            if (!line.empty() && line.front() != ' ') {
                section = nullptr;
                for (const auto& h : SECTIONS())
                    if (starts_with(line, h)) {
                        section = &h;
                        break;
                    }
                continue;
            }
            // Entries are indented by exactly two blanks; deeper lines belong to an entry and are
            // not sentences of their own.
            if (!section || !starts_with(line, "  ") || starts_with(line, "   ")) continue;
            if (*section == "AUDIO OF A KIND NOT WRITTEN") {
                auto m = file_reason.match(line);
                if (!m) continue;
                std::string reason = m->str(1);
                if (starts_with(reason, "NOT in") || starts_with(reason, "convert again")) continue;
                kinds.try_emplace(reason, "file reason");
                each(report, reason);
                continue;
            }
            auto sentence = split_where(line);
            if (!sentence) continue;
            if (auto m = plugin_reason.match(*sentence)) {
                std::string reason = m->str(1);
                // Assignment, unlike try_emplace elsewhere in this function, overrides: a text
                // once met as a plug-in reason keeps that kind, whichever kind was recorded first.
                kinds[reason] = "reason";
                each(report, reason);
                continue;
            }
            kinds.try_emplace(*sentence, starts_with(*sentence, "plug-in ") ? "plug-in line" : common::unicode_lower(*section));
            each(report, *sentence);
        }
    }
}

// ---- Developer commands ----

namespace {

const char* const USAGE =
    "report_wording: the formal wording of the converter's own sentences in the customer's report.\n"
    "\n"
    "The customer's report shows each sentence of the converter through the wording table\n"
    "beside the program (sorvant_wording*.tsv): one row a sentence, a pattern and its formal\n"
    "wording. A sentence that no row matches is shown as the converter wrote it; survey lists\n"
    "those. A row may not drop a fact: every number and quoted name of the sentence stays in\n"
    "its wording, and check proves it over a corpus of reports.\n"
    "\n"
    "  report_wording survey [--unmatched] DIR_OR_FILE ...   the sentences of lab reports, by shape, most common first\n"
    "  report_wording check DIR_OR_FILE ...                  the fact check, over every matched sentence\n"
    "  report_wording lint DIR_OR_REPORT ...                 customer reports: lines still in the converter's own form\n"
    "\n"
    "The table is plain tab-separated data: pattern, tab, wording; lines that begin with \"#\"\n"
    "are comments. Patterns use only what ECMAScript regular expressions have (no lookbehind,\n"
    "no named groups); $N in the wording stands for group N of the pattern.";

// A JSON string as an ASCII text, as common::json_text writes one.
std::string json_text(const std::string& s) { return common::json_text(common::Json(s)); }

std::string py_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + common::repr_text(items[i]);
    return out + "]";
}

// One sentence shape in survey: count is occurrences, files the distinct reports, ex the first
// sentence met, exs up to three different ones, and hit the row place or "inline".
struct Tally {
    std::string shape;
    long long count = 0;
    std::set<std::string> files;
    std::string ex;
    std::vector<std::string> exs;
    std::optional<std::string> hit;
};

}  // namespace

int survey(const std::vector<std::string>& paths, bool only_un, const std::optional<std::string>& dump,
           const Rules& rules, std::ostream& out) {
    std::vector<Tally> tallies;
    std::map<std::string, std::size_t> index;
    SentenceKinds kinds;
    sentences(paths, [&](const std::string& report, const std::string& sentence) {
        std::string k = shape(sentence);
        // The index stores positions and not pointers, because growing the vector can move its
        // elements. A new shape gets the size before the push, which is where it lands.
        auto [it, fresh] = index.try_emplace(k, tallies.size());
        if (fresh) tallies.push_back(Tally{k, 0, {}, sentence, {}, std::nullopt});
        Tally& t = tallies[it->second];
        t.count += 1;
        t.files.insert(report);
        if (t.exs.size() < 3 && std::find(t.exs.begin(), t.exs.end(), sentence) == t.exs.end()) t.exs.push_back(sentence);
        // Set anew for each sentence, so the last one of a shape decides how the whole shape is
        // counted and listed.
        t.hit = matched(sentence, &rules);
    }, &kinds);
    // Spread over reports ranks above raw count: a shape met once in each of 5 reports comes
    // before one met 40 times in a single report. Ties stay in the order first met.
    std::stable_sort(tallies.begin(), tallies.end(), [](const Tally& a, const Tally& b) {
        if (a.files.size() != b.files.size()) return a.files.size() > b.files.size();
        return a.count > b.count;
    });
    if (dump && !dump->empty()) {
        std::string j;
        if (tallies.empty()) {
            j = "[]";
        } else {
            j = "[\n";
            for (std::size_t i = 0; i < tallies.size(); ++i) {
                const Tally& t = tallies[i];
                auto kind = kinds.find(t.ex);
                j += " {\n";
                j += "  \"shape\": " + json_text(t.shape) + ",\n";
                j += "  \"count\": " + std::to_string(t.count) + ",\n";
                j += "  \"files\": " + std::to_string(t.files.size()) + ",\n";
                j += "  \"matched\": " + (t.hit ? json_text(*t.hit) : std::string("null")) + ",\n";
                // The kind is looked up by the first example, so it speaks for that sentence and
                // not for all the sentences of the shape.
                j += "  \"kind\": " + json_text(kind == kinds.end() ? "" : kind->second) + ",\n";
                j += "  \"examples\": [\n";
                for (std::size_t e = 0; e < t.exs.size(); ++e)
                    j += "   " + json_text(t.exs[e]) + (e + 1 < t.exs.size() ? ",\n" : "\n");
                j += "  ]\n";
                j += i + 1 < tallies.size() ? " },\n" : " }\n";
            }
            j += "]";
        }
        common::write_file(*dump, j);
    }
    long long all = 0, hit_sentences = 0, hit_shapes = 0;
    for (const auto& t : tallies) {
        all += t.count;
        if (t.hit) {
            hit_sentences += t.count;
            hit_shapes += 1;
        }
    }
    out << common::cfmt("%lld sentence(s), %zu shape(s); %lld sentence(s) of %lld shape(s) matched by a row", all,
                        tallies.size(), hit_sentences, hit_shapes)
        << "\n";
    for (const auto& t : tallies) {
        if (only_un && t.hit) continue;
        out << common::cfmt("%6lld %4zu %-26s %s", t.count, t.files.size(), t.hit ? t.hit->c_str() : "--", t.ex.c_str())
            << "\n";
    }
    return 0;
}

// Reads the corpus twice: the vocabulary must be complete before any capitals are judged, or the
// verdict would depend on the order of the reports. Returns 1 when a sentence loses a fact or has
// a style fault.
int check(const std::vector<std::string>& paths, const Rules& rules, std::ostream& out) {
    static const pattern::Regex word{R"(\b[a-z]{3,}\b)"};
    std::set<std::string> vocab, seen;
    long long n = 0, bad = 0;
    sentences(paths, [&](const std::string&, const std::string& sentence) {
        // The matches refer to the text searched, which must outlive them.
        const std::string bare = repr_re().replace(sentence, "");
        for (const auto& m : word.find_all(bare)) vocab.insert(m.str());
    });
    sentences(paths, [&](const std::string&, const std::string& sentence) {
        if (seen.count(sentence)) return;
        auto row = matched(sentence, &rules);
        if (!row) return;
        // Only matched sentences are remembered, so each is checked and counted once however often
        // it occurs.
        seen.insert(sentence);
        n += 1;
        std::string said = reported(sentence, &rules);
        auto [quoted, numbers] = facts(sentence);
        std::vector<std::string> lost;
        for (const auto& q : quoted)
            if (!contains(said, q)) lost.push_back(q);
        for (const auto& num : numbers) {
            // The lookarounds stop 3 from being found in 13, 30 or 1.3, while a full stop after it
            // is allowed because it may end the sentence. The dot is escaped so that 3.5 is not
            // found in 315.
            pattern::Regex kept(R"((?<![\d.]))" + replace_all(num, ".", "\\.") + R"((?![\d]))");
            if (!kept.search(said)) lost.push_back(num);
        }
        auto style = style_faults(said, sentence, vocab);
        // Lost facts take precedence: the style faults of a sentence are printed only when it
        // keeps every fact.
        if (lost.empty() && style.empty()) return;
        bad += 1;
        out << (lost.empty() ? "STYLE" : "FACT LOST") << " " << *row << ": " << py_list(lost.empty() ? style : lost)
            << "\n    from: " << sentence << "\n    to:   " << said << "\n";
    });
    out << common::cfmt("%lld distinct matched sentence(s) checked, %lld losing a fact", n, bad) << "\n";
    return bad ? 1 : 0;
}

int lint(const std::vector<std::string>& paths, std::ostream& out) {
    static const std::vector<std::string> subheads = {"MISSING AUDIO - ", "AUDIO NOT WRITTEN - ", "NOT WRITTEN - ",
                                                      "TRACKS NOT MADE - ", "ITEMS LEFT OUT - "};
    static const std::vector<std::string> emphasis = {
        "NOT", "NO", "THIS", "THAT", "MUTED", "SOLOED", "HEARD", "SOUNDS", "SILENT", "KEEPS", "OFF", "ON", "INSTRUMENT",
        "ALTERNATE", "PLAYLIST", "SAMPLE", "TICK", "LATE", "UPRIGHT", "FLIPPED", "CENTERED", "BYPASSED", "INACTIVE",
        "GUESSED", "PREDICTED", "BUS", "OUTPUT", "RETURNS", "SENDS", "DRY", "STEREO", "MONO", "LAYER", "BUILT",
        "WRITTEN", "THE", "SESSION", "IS", "AT", "AND", "MADE", "NONE"};
    const std::string suffix = "-quorvel-report.txt";
    std::vector<std::string> reports;
    for (const auto& p : paths) {
        std::error_code ec;
        if (!fs::is_directory(p, ec)) {
            reports.push_back(p);
            continue;
        }
        fs::recursive_directory_iterator it(p, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            // A hidden folder is not entered at all, and hidden files are passed over.
            if (!name.empty() && name.front() == '.') {
                if (it->is_directory(ec)) it.disable_recursion_pending();
                continue;
            }
            if (name.size() >= suffix.size() && ends_with(name, suffix))
                reports.push_back(it->path().string());
        }
    }
    std::sort(reports.begin(), reports.end());
    std::set<std::string> vocab;
    // Lower case, because style_faults lowers each capital word before looking it up.
    for (const auto& w : emphasis) vocab.insert(common::unicode_lower(w));

    long long found = 0;
    for (const auto& report : reports) {
        std::string text = common::utf8_lenient(common::read_file(report));
        bool on = false;
        std::size_t number = 0;
        for (std::string_view line : table_lines(text)) {
            ++number;
            // Only the indented lines under these headings are examined; the next unindented line
            // switches the check off again.
            if (starts_with(line, "NEEDS A LOOK") || starts_with(line, "EVERY PLUG-IN")) {
                on = true;
                continue;
            }
            if (!line.empty() && line.front() != ' ') on = false;
            if (!on) continue;
            std::string_view bare = common::strip_space(line);
            bool heading = false;
            // A subheading is in capitals by design and must not be reported. Dropping the last
            // three characters, the " - ", also accepts it without the text that follows.
            for (const auto& h : subheads)
                if (starts_with(bare, h) || starts_with(bare, h.substr(0, h.size() - 3))) heading = true;
            if (heading) continue;
            auto faults = style_faults(line, "", vocab);
            if (faults.empty()) continue;
            ++found;
            std::string joined;
            for (std::size_t i = 0; i < faults.size(); ++i) joined += (i ? ", " : "") + faults[i];
            out << fs::path(report).filename().string() << ":" << number << " " << joined << "\n    "
                << common::cut_code_points(bare, 240) << "\n";
        }
    }
    out << common::cfmt("%zu report(s), %lld line(s) still in the converter's own form", reports.size(), found) << "\n";
    return found ? 1 : 0;
}

// Returns 2 for wrong usage or unusable tables, otherwise the result of the command. At least one
// argument must follow the command name.
int main(const std::vector<std::string>& argv, std::ostream& out) {
    if (argv.size() < 3 || (argv[1] != "survey" && argv[1] != "check" && argv[1] != "lint")) {
        out << USAGE << "\n";
        return 2;
    }
    std::vector<std::string> args(argv.begin() + 2, argv.end());
    // Runs before the tables are loaded, so lint works even when they are missing or faulty.
    if (argv[1] == "lint") return lint(args, out);
    bool only_un = std::find(args.begin(), args.end(), "--unmatched") != args.end();
    std::optional<std::string> dump;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The first --dump that has a word after it names the output file, and that word is kept
        // out of the paths: "--dump out.json labs" leaves only labs. Other words that begin with
        // "--" are never taken as paths.
        if (args[i] == "--dump" && !dump && i + 1 < args.size()) dump = args[i + 1];
        bool after_dump = i > 0 && args[i - 1] == "--dump";
        if (!starts_with(args[i], "--") && !after_dump) paths.push_back(args[i]);
    }
    const Rules* rules = nullptr;
    try {
        rules = &load();
    } catch (const TableError& e) {
        out << "the wording tables cannot be used: " << e.what() << "\n";
        return 2;
    }
    if (argv[1] == "survey") return survey(paths, only_un, dump, *rules, out);
    return check(paths, *rules, out);
}

}  // namespace report_wording
