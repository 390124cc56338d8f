/*
 * Boils the NEEDS A LOOK sections of a converter's report down to at most four short notes, and
 * recognizes and formats the counts a report holds. report_look_notes cuts the text into blocks of
 * indented lines and picks one of two routes for each block. Blocks with a known capitalized
 * header go through read_by_headers, which sorts its notes by a fixed rank; the rest go through
 * group_look_lines and keep the report's order. Both routes use indentation to form entries of a
 * head and its body lines, and the note comes from the head plus a count. The blocks share one
 * result list, so an early block can take all four places.
 */
#include "app/runner/runner_notes.hpp"

#include <algorithm>
#include <utility>

namespace duzeza {

namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Wordings for one header prefix. Each starts with a space because the number is put straight in
// front of it. read_by_headers picks the _pt pair, reports of a REAPER project the other one.
struct HeaderWords {
    const char* prefix;
    const char* one;
    const char* many;
    const char* one_pt;
    const char* many_pt;
};

// Prefixes match only at the start of the text, so "AUDIO NOT WRITTEN - " is not mistaken for "NOT
// WRITTEN - ".
const HeaderWords LOOK_HEADER_WORDS[] = {
    {"MISSING AUDIO - ", " audio file missing", " audio files missing", " audio file not found",
     " audio files not found"},
    {"AUDIO NOT WRITTEN - ", " audio file in an unsupported format", " audio files in an unsupported format",
     " audio file in an unsupported format", " audio files in an unsupported format"},
    {"NOT WRITTEN - ", " element not written", " elements not written", " element not written",
     " elements not written"},
    {"TRACKS NOT MADE - ", " track not written", " tracks not written", " track not written",
     " tracks not written"},
    {"ITEMS LEFT OUT - ", " item left out", " items left out", " item left out", " items left out"},
    {"NOT INSTALLED - ", " plug-in not installed", " plug-ins not installed", " plug-in not installed for REAPER",
     " plug-ins not installed for REAPER"},
};

struct OrderRow {
    const char* text;
    bool starts;
};

// A row's position is its rank, so moving a row changes which notes survive the cut to four in
// read_by_headers. Rows with `starts` false match anywhere in the text.
const OrderRow LOOK_NOTE_ORDER[] = {
    {"AAX ONLY", true},
    {"not recogn", true},
    {"placed OFFLINE", true},
    {"no transferable settings", true},
    {"NOT INSTALLED - ", true},
    {"NOT installed for REAPER", true},
    {" mixer strip", false},
    {" unlinked multi-mono ", false},
    {" sidechain key ", false},
    {" fade record", false},
    {" no strip row", false},
    {"MISSING AUDIO - ", true},
};

// The first matching row wins. "MISSING AUDIO - 3 files" gives 11, and a text that matches no row
// gives 12, the number of rows, which sorts it after all the listed ones.
int look_rank(const std::string& text) {
    int rank = 0;
    for (const OrderRow& r : LOOK_NOTE_ORDER) {
        if (r.starts ? starts_with(text, r.text) : contains(text, r.text)) return rank;
        ++rank;
    }
    return rank;
}

int leading_spaces(const std::string& line) {
    int n = 0;
    while (n < static_cast<int>(line.size()) && line[static_cast<std::size_t>(n)] == ' ') ++n;
    return n;
}

bool written_differently(const std::string& text) {
    static const std::string word = "WRITTEN DIFFERENTLY";
    if (!starts_with(text, word.c_str())) return false;
    // The word must end the text or be followed by a blank or control byte, so a longer word does
    // not match. Without the cast, bytes above 127 could be negative and pass the test.
    return text.size() == word.size() || static_cast<unsigned char>(text[word.size()]) <= 32;
}

const HeaderWords* header_of(const std::string& text) {
    for (const HeaderWords& h : LOOK_HEADER_WORDS)
        if (starts_with(text, h.prefix)) return &h;
    return nullptr;
}

// A prefix alone is not enough, since a digit must follow it: "MISSING AUDIO - 3 files" is a
// header, "MISSING AUDIO - see below" is ordinary text. This decides where read_by_headers may
// start a new entry directly after another head.
bool is_look_header(const std::string& text) {
    if (const HeaderWords* h = header_of(text)) {
        std::size_t n = std::char_traits<char>::length(h->prefix);
        if (text.size() > n && is_digit(text[n])) return true;
    }
    return written_differently(text);
}

// Lines ending in a space, an "x" that is not the line's first character and digits.
bool multiplier_line(const std::string& line) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
    std::size_t d = end;
    while (d > 0 && is_digit(line[d - 1])) --d;
    // Needs at least one digit and two characters before the digits, which keeps both index reads
    // below in range. For "    Reverb x3", end is 13 and d is 12, so the 'x' is at 11 and the
    // space at 10.
    if (d == end || d < 2) return false;
    return line[d - 1] == 'x' && line[d - 2] == ' ' && d - 1 != 0;
}

// Once one line ends in a multiplier, only such lines count, so wrapped or explaining lines do not
// inflate the number. The multipliers are not added up: "Reverb x3", "EQ x2" and a plain line give
// 2. Without multipliers, each line except those with "None of these" counts.
int count_body(const std::vector<std::string>& body) {
    int counted = 0, multipliers = 0;
    for (const std::string& l : body) {
        if (!contains(l, "None of these")) ++counted;
        if (multiplier_line(l)) ++multipliers;
    }
    return multipliers > 0 ? multipliers : counted;
}

struct Entry {
    std::string head;
    std::vector<std::string> body;
    int count() const { return count_body(body); }
};

std::string counted(long long n, const char* one, const char* many) { return grouped_number(n) + (n == 1 ? one : many); }

// Lines indented by `base` or one more are heads, deeper ones are body, and shallower ones are
// skipped. A line at head depth starts a new entry only after the current one has a counted body
// line; before that it is the rest of a wrapped head and is dropped. An entry with an empty head
// is not returned.
std::vector<Entry> group_look_lines(const std::vector<std::string>& lines, int base) {
    std::vector<Entry> out;
    Entry cur;
    bool open = false;
    bool counted_body = false;
    for (const std::string& line : lines) {
        int lead = leading_spaces(line);
        if (lead < base) continue;
        if (lead == base || lead == base + 1) {
            if (open && !cur.head.empty() && !counted_body) continue;  // a wrapped head
            if (open && !cur.head.empty()) out.push_back(std::move(cur));
            cur = Entry{line.substr(static_cast<std::size_t>(base)), {}};
            open = true;
            counted_body = false;
            continue;
        }
        if (!open) continue;
        cur.body.push_back(line);
        // A "None of these" line is kept in the body but does not mark it as counted, so a
        // following line at head depth is still taken as part of the same head.
        if (!contains(line, "None of these")) counted_body = true;
    }
    if (open && !cur.head.empty()) out.push_back(std::move(cur));
    return out;
}

// The note of a header with its number (from the header when it has one).
bool look_header_note(const std::string& text, long long count, bool pro_tools, std::string& note) {
    const HeaderWords* h = header_of(text);
    if (!h) return false;
    std::size_t pos = std::char_traits<char>::length(h->prefix);
    // A number in the header beats the count of body lines, which may be shorter than the full
    // total.
    if (pos < text.size() && is_digit(text[pos])) {
        // The bound is tested before each multiplication, so n stays at 13 digits at most and
        // cannot overflow.
        long long n = 0;
        while (pos < text.size() && is_digit(text[pos]) && n < 1000000000000LL) n = n * 10 + (text[pos++] - '0');
        count = n;
    }
    note = pro_tools ? counted(count, h->one_pt, h->many_pt) : counted(count, h->one, h->many);
    return true;
}

std::string cut_before(const std::string& s, const char* sep) {
    std::size_t at = s.find(sep);
    return at == std::string::npos ? s : s.substr(0, at);
}

// An empty return means the entry gives no note, and callers skip it. The fixed wordings are
// tested before the header table and the general cut, so their order decides which one a text
// gets.
std::string look_note_for(const std::string& text, long long count, bool from_project) {
    if (text.empty() || starts_with(text, "nothing") || written_differently(text)) return "";
    if (starts_with(text, "AAX ONLY")) return counted(count, " AAX-only plug-in left out", " AAX-only plug-ins left out");
    if (starts_with(text, "placed OFFLINE"))
        return counted(count, " plug-in offline, settings not carried", " plug-ins offline, settings not carried");
    if (contains(text, "referenced audio file")) return counted(count, " audio file not found", " audio files not found");
    if (starts_with(text, "not recogn")) return counted(count, " plug-in not recognized", " plug-ins not recognized");
    if (starts_with(text, "installed in Pro Tools bu"))
        return counted(count, " plug-in not installed for REAPER", " plug-ins not installed for REAPER");
    if (from_project && header_of(text)) {
        std::string note;
        look_header_note(text, count, false, note);
        return note;
    }
    // Each cut works on what the one before left, so the head ends at the earliest separator.
    // "Markers dropped: see list - old" first loses " - old", then ": see list", leaving "Markers
    // dropped".
    std::string cut = cut_before(cut_before(cut_before(cut_before(text, " - "), ". "), ": "), "--");
    // A head that introduces a list ends in a colon: the note is the head without it.
    while (!cut.empty() && (cut.back() == ':' || cut.back() == ' ')) cut.pop_back();
    // With a count of 1200 a project's note becomes "Markers dropped: 1,200"; other reports get
    // the head alone.
    if (from_project && count > 0 && !cut.empty()) cut += ": " + grouped_number(count);
    return cut;
}

// First splits the block into entries, then turns them into ranked notes, and last appends the
// best ranked to `result` until it holds four. While an entry has no body, another line at head
// depth is a wrapped head and is dropped, unless it is itself a header.
void read_by_headers(const std::vector<std::string>& block, std::vector<std::string>& result) {
    std::vector<Entry> entries;
    Entry cur;
    bool open = false;
    for (const std::string& line : block) {
        int lead = leading_spaces(line);
        if (lead == 2 || lead == 3) {
            // Cutting two characters leaves a space in front of a line indented by three, so such
            // a line cannot pass as a header.
            std::string head = line.substr(2);
            if (!open) {
                cur = Entry{head, {}};
                open = true;
            } else if (!cur.body.empty() || is_look_header(head)) {
                entries.push_back(std::move(cur));
                cur = Entry{head, {}};
            }
            continue;
        }
        if (open) cur.body.push_back(line);
    }
    if (open) entries.push_back(std::move(cur));

    std::vector<std::pair<int, std::string>> notes;
    for (const Entry& e : entries) {
        if (written_differently(e.head)) continue;
        if (starts_with(e.head, "NOT WRITTEN - ")) {
            // This section holds lists of its own, split at the separator lines. The first group
            // takes what comes before any separator and may stay empty.
            std::vector<std::vector<std::string>> groups(1);
            for (const std::string& l : e.body) {
                bool plugins_sep = starts_with(l, "    Plug-ins, each also listed under") && leading_spaces(l) == 4;
                if (plugins_sep || l == "    Other elements:") {
                    groups.emplace_back();
                    continue;
                }
                groups.back().push_back(l);
            }
            for (const auto& g : groups) {
                if (g.empty()) continue;
                // Each group's depth is read from its first line, and its sub-heads become
                // separate notes with their own rank and count.
                for (const Entry& sub : group_look_lines(g, leading_spaces(g.front()))) {
                    std::string n = look_note_for(sub.head, sub.count(), false);
                    if (!n.empty()) notes.emplace_back(look_rank(sub.head), n);
                }
            }
            continue;
        }
        std::string n;
        // A head without a known prefix falls back to the general wording.
        if (!look_header_note(e.head, e.count(), true, n)) n = look_note_for(e.head, e.count(), false);
        if (!n.empty()) notes.emplace_back(look_rank(e.head), n);
    }
    // The stable sort keeps report order among notes of equal rank.
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [rank, n] : notes) {
        if (result.size() >= 4) break;
        result.push_back(std::move(n));
    }
}

}  // namespace

std::string grouped_number(long long n) {
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart does not fit the signed type.
    unsigned long long mag = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    std::string digits = std::to_string(mag);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one
        // before i = 1 (6 left) and i = 4 (3 left), giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

bool report_tracks_line(const std::string& line) {
    if (line.empty() || !is_digit(line[0])) return false;
    if (contains(line, " tracks (")) return true;
    std::size_t d = 0;
    while (d < line.size() && is_digit(line[d])) ++d;
    // The singular must follow the leading digits directly, as in "1 track (", while the plural
    // above may stand anywhere in the line.
    return line.compare(d, 8, " track (") == 0;
}

bool report_instances_line(const std::string& line) {
    // A digit must stand right before the phrase, so the same words in running text do not count.
    // Only the first place each phrase occurs is looked at.
    for (const char* phrase : {" instances found, ", " instance found, ", " instance(s) found, "}) {
        std::size_t at = line.find(phrase);
        if (at != std::string::npos && at > 0 && is_digit(line[at - 1])) return true;
    }
    return false;
}

// A block runs from a line that is exactly "NEEDS A LOOK" to the next line that is empty or does
// not start with a space. The text may hold several, and they are read in order.
std::vector<std::string> report_look_notes(const std::string& text, bool from_project) {
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string> cur;
    bool open = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line == "NEEDS A LOOK") {
            if (open) blocks.push_back(std::move(cur));
            cur.clear();
            open = true;
        } else if (open) {
            if (!line.empty() && line[0] == ' ') {
                cur.push_back(line);
            } else {
                blocks.push_back(std::move(cur));
                cur.clear();
                open = false;
            }
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    // Keeps a block that runs to the end of the text with no closing line.
    if (open) blocks.push_back(std::move(cur));

    std::vector<std::string> result;
    for (const auto& block : blocks) {
        if (result.size() >= 4) break;
        bool by_headers = false;
        // One header at an indentation of exactly two sends the whole block through
        // read_by_headers. Reports of a project skip this test and use the grouping by
        // indentation.
        if (!from_project)
            for (const std::string& l : block)
                if (leading_spaces(l) == 2 && is_look_header(l.substr(2))) {
                    by_headers = true;
                    break;
                }
        if (by_headers) {
            read_by_headers(block, result);
            continue;
        }
        for (const Entry& e : group_look_lines(block, 2)) {
            if (result.size() >= 4) break;
            std::string n = look_note_for(e.head, e.count(), from_project);
            if (!n.empty()) result.push_back(std::move(n));
        }
    }
    return result;
}

}  // namespace duzeza
