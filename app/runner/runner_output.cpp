/*
 * Reads the text converters print, either one line at a time for progress and summary numbers or
 * as a whole for the result, and derives report file names from an output path. The line parsers
 * work on local values and touch the caller's object only once the line is accepted, so a refused
 * line leaves the last state in place. read_converter_output separates an embedded report from the
 * run's own lines before looking for results. check_unreadable_reason turns a wrapped explanation
 * into one sentence.
 */
#include "app/runner/runner_output.hpp"

#include <vector>

#include "app/state/duzeza_files.hpp"
#include "common/check_report.hpp"

namespace duzeza {

namespace {

// Also keeps the step and count values within the int fields of ConverterProgress they are cast
// to.
constexpr long long NUMBER_LIMIT = 1000000000;
// A step's work counts samples: a long project's run past the other numbers' limit.
constexpr long long WORK_LIMIT = 1000000000000000;

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string trim_right_cr_space(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from `pos`; false for none or a value above the limit.
bool read_number(const std::string& s, std::size_t& pos, long long& value, long long limit = NUMBER_LIMIT) {
    // Works on copies, so `pos` and `value` keep their old contents on failure. The limit is
    // tested after each digit, which stops v long before it could overflow. Signs are not
    // accepted.
    std::size_t p = pos;
    long long v = 0;
    while (p < s.size() && is_digit(s[p])) {
        v = v * 10 + (s[p] - '0');
        if (v > limit) return false;
        ++p;
    }
    if (p == pos) return false;
    pos = p;
    value = v;
    return true;
}

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Work takes precedence over the count, and a total of 0 means it was not given, which also avoids
// dividing by zero. The clamp covers a line whose done part exceeds its total.
double ConverterProgress::within() const {
    double w = 0.0;
    if (work_total >= 1) w = static_cast<double>(work) / static_cast<double>(work_total);
    else if (count >= 1) w = static_cast<double>(index) / static_cast<double>(count);
    return w < 0.0 ? 0.0 : (w > 1.0 ? 1.0 : w);
}

double ConverterProgress::fraction() const {
    if (steps < 1) return 0.0;
    // `step` counts the finished steps, and the current one adds its share: step 2 of 5 with work
    // 500/1000 gives (2 + 0.5) / 5 = 0.5. The parser lets step equal steps, so the clamp below is
    // needed to stay at 1.
    double f = (static_cast<double>(step) + within()) / static_cast<double>(steps);
    return f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
}

// Walks the line with one position that each read_number moves past its digits. "progress 2/5
// tracks 3/10 work=500/2000" gives step 2 of 5, the word "tracks", index 3 of 10 and work 500 of
// 2000. A line that ends after the word is accepted with index and count 0, but a word followed by
// a malformed count is refused.
bool parse_progress_line(const std::string& raw, ConverterProgress& out) {
    const std::string line = trim_right_cr_space(raw);
    if (!starts_with(line, "progress ")) return false;
    std::size_t pos = 9;
    long long step = 0, steps = 0, index = 0, count = 0, work = 0, work_total = 0;
    if (!read_number(line, pos, step)) return false;
    if (pos >= line.size() || line[pos] != '/' || pos + 1 >= line.size()) return false;
    ++pos;
    if (!read_number(line, pos, steps)) return false;
    if (steps <= 0 || step > steps || pos >= line.size() || line[pos] != ' ') return false;
    ++pos;
    std::size_t word_end = line.find(' ', pos);
    std::string word = line.substr(pos, word_end == std::string::npos ? std::string::npos : word_end - pos);
    if (word.empty()) return false;
    if (word_end != std::string::npos) {
        pos = word_end + 1;
        if (!read_number(line, pos, index)) return false;
        if (pos >= line.size() || line[pos] != '/') return false;
        ++pos;
        if (!read_number(line, pos, count)) return false;
        std::size_t at = pos + 6;
        long long done = 0, total = 0;
        // Work is optional: unless both numbers parse and end the line, both stay 0 and the line
        // still counts, so within() falls back to the index. The conditions must run in this
        // order, as each read moves `at` for the next.
        if (line.compare(pos, 6, " work=") == 0 && read_number(line, at, done, WORK_LIMIT) && at < line.size() &&
            line[at] == '/' && read_number(line, ++at, total, WORK_LIMIT) && at == line.size()) {
            work = done;
            work_total = total;
        }
    }
    // Everything is assigned together here, after the last check that can refuse the line.
    out.step = static_cast<int>(step);
    out.steps = static_cast<int>(steps);
    out.index = static_cast<int>(index);
    out.count = static_cast<int>(count);
    out.word = word;
    out.work = work;
    out.work_total = work_total;
    return true;
}

bool parse_summary_line(const std::string& raw, std::map<std::string, long long>& out) {
    const std::string line = trim_right_cr_space(raw);
    if (!starts_with(line, "summary ")) return false;
    std::map<std::string, long long> values;
    std::size_t start = 8;
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        const std::string token = line.substr(start, end - start);
        std::size_t eq = token.find('=');
        if (eq != std::string::npos && eq >= 1) {
            std::size_t pos = eq + 1;
            long long v = 0;
            // The number must fill the rest of the token. "summary tracks=12 bad=3x =4" keeps only
            // tracks = 12: "3x" has a leftover and "=4" has no key. For a repeated key the last
            // value wins.
            if (read_number(token, pos, v) && pos == token.size()) values[token.substr(0, eq)] = v;
        }
        if (end == line.size()) break;
        start = end + 1;
    }
    if (values.empty()) return false;
    out = std::move(values);
    return true;
}

std::string trim_space(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && is_space_byte(s[a])) ++a;
    while (b > a && is_space_byte(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Without both markers in the right order, `report` stays empty and the whole text is read as the
// run's own lines.
ConverterOutput read_converter_output(const std::string& printed) {
    ConverterOutput out;
    // The report between its lines is the report's, not the run's own lines.
    std::string text = printed;
    const std::string begin = common::CHECK_REPORT_BEGIN, end_line = common::CHECK_REPORT_END;
    if (const std::size_t b = printed.find(begin); b != std::string::npos) {
        const std::size_t from = b + begin.size();
        // The search for the end marker runs from the back, so a report that contains the marker's
        // text itself is not cut short.
        if (const std::size_t e = printed.rfind(end_line); e != std::string::npos && e >= from) {
            out.report = printed.substr(from, e - from);
            // The line break keeps the text before and after the report from joining into one
            // line.
            text = printed.substr(0, b) + "\n" + printed.substr(e + end_line.size());
        }
    }
    std::string last;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim_space(text.substr(start, end - start));
        // Later lines overwrite earlier ones of the same kind, so the last path, reason and damage
        // note stand. `last` remembers the latest line with content, whatever its kind.
        if (!line.empty()) {
            if (starts_with(line, "Wrote: "))
                out.written_path = line.substr(7);
            else if (starts_with(line, "Could not write ") || starts_with(line, "Could not open ") ||
                     starts_with(line, "Could not read "))
                out.reason = line;
            else if (line == "*** THIS SESSION FILE LOOKS INCOMPLETE ***")
                out.damage = "session file looks incomplete, tracks may be missing";
            else if (line == "*** THIS SESSION FILE IS DAMAGED ***")
                out.damage = "session file is damaged, tracks may be missing";
            last = line;
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    // With neither a path nor a known failure line, the last line printed serves as the reason.
    // When something was written, that line is not taken as a failure.
    if (out.written_path.empty() && out.reason.empty()) out.reason = last;
    if (starts_with(out.reason, "Not converted: ") && out.reason.size() > 15) out.reason = out.reason.substr(15);
    return out;
}

// Returns an empty string unless the text has one of the two failure phrases and a "Reason: "
// line. The reason may be wrapped, so following lines are joined to it until a blank line or one
// of the detail labels. "Reason: that session is locked (code 12)" comes out as "This session is
// locked."
std::string check_unreadable_reason(const std::string& text) {
    if (text.size() < 15) return "";
    if (text.find("Could not read:") == std::string::npos && text.find("Could not convert:") == std::string::npos)
        return "";
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(trim_space(text.substr(start, end - start)));
        if (end == text.size()) break;
        start = end + 1;
    }
    std::string reason;
    bool started = false;
    for (const std::string& line : lines) {
        if (!started) {
            if (!starts_with(line, "Reason: ")) continue;
            started = true;
            reason = trim_space(line.substr(8));
            continue;
        }
        if (line.empty() || starts_with(line, "Decryption:") || starts_with(line, "Version byte:") ||
            starts_with(line, "Header text:"))
            break;
        reason += " " + line;
    }
    if (reason.empty()) return "";
    std::string collapsed;
    // Collapses runs of spaces to one, so the fixed phrases looked for below match even where the
    // report padded its text.
    for (char c : reason) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
        collapsed += c;
    }
    reason = collapsed;
    std::size_t code = reason.rfind(" (code ");
    // The code is dropped only when the text ends in a parenthesis, so words that follow a code in
    // mid-sentence are not lost.
    if (code != std::string::npos && !reason.empty() && reason.back() == ')') reason.erase(code);
    if (starts_with(reason, "that session ")) reason.replace(0, 13, "this session ");
    if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
    // A reason that still ends in a parenthesis gets no full stop.
    if (!reason.ends_with(".") && !reason.ends_with(")")) reason += ".";
    return reason;
}

std::string path_without_extension(const std::string& path) {
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return path;
    std::size_t sep = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: "/mix.v2/song" stays whole, while
    // "/mix.v2/song.rpp" becomes "/mix.v2/song". Both slash kinds count as separators.
    if (sep != std::string::npos && dot < sep) return path;
    return path.substr(0, dot);
}

std::string report_path_for(const std::string& output) { return path_without_extension(output) + "-quorvel-report.txt"; }

std::string legacy_report_path_for(const std::string& output) {
    return path_without_extension(output) + "-harlune-report.txt";
}

// The returned path may name a file that does not exist, since the current name is also the answer
// when neither report is found.
std::string existing_report_path(const std::string& output) {
    const std::string current = report_path_for(output);
    if (file_exists(current)) return current;
    const std::string legacy = legacy_report_path_for(output);
    if (file_exists(legacy)) return legacy;
    return current;
}

}  // namespace duzeza
