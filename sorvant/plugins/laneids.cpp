/*
 * Works out which Pro Tools control a plug-in's parameter is: the control's own id and number, or
 * a sentence saying why none can be given. own_id asks by_list first, which searches a table read
 * from disk on first use and kept in the PtControls object. Only for a plug-in missing from that
 * table does it form an id from signature, name and index, and hold it against the ids ccs_ids
 * finds in the plug-in's state. juce_own and juce_own_vst2 are a separate route, taking ids from a
 * JUCE plug-in's document. check runs own_id over lanes written by Pro Tools and counts the
 * agreements.
 */
#include "sorvant/plugins/laneids.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/env.hpp"
#include "common/exe_folder.hpp"
#include "common/juceid.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"

namespace laneids {

using common::Bytes;
using common::BytesView;
using common::cfmt;

namespace {

bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// An empty text is not a number, so digits_value refuses an empty field too.
bool all_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// Lines ending at LF, CR or CR LF, the last one kept only where it holds anything.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The pieces are views into text, which must outlive them. Empty lines in the middle are kept:
    // "a\n\nb" gives three lines, "a\n" only one.
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        // CR LF is stepped over as one ending; taken singly it would give an extra empty line and
        // shift the row numbers that check reports.
        at = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
    }
    return out;
}

// There is at least one field even for an empty line, and empty fields are kept: "a\t\tb" gives
// three. Callers rely on this when they test the field count before using an index.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) return out;
        from = tab + 1;
    }
}

// A run of decimal digits as a whole number; none beyond 18 significant digits.
std::optional<std::int64_t> digits_value(std::string_view s) {
    if (!all_digits(s)) return std::nullopt;
    // For "000" the search finds nothing, and min turns that into the size, so no digits remain
    // and the value is 0.
    const std::size_t lead = std::min(s.find_first_not_of('0'), s.size());
    // Eighteen digits stay below 10^18, so neither the sum below nor a later change of sign can
    // overflow 64 bits. Leading zeros do not count.
    if (s.size() - lead > 18) return std::nullopt;
    std::int64_t v = 0;
    for (const char c : s.substr(lead)) v = v * 10 + (c - '0');
    return v;
}

// A decimal whole number with surrounding blanks and a sign allowed.
std::optional<std::int64_t> int_value(std::string_view s) {
    s = common::strip_space(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        // Only one sign is taken off. "--5" and "- 5" still hold a non-digit afterwards and are
        // refused, while " -12 " gives -12.
        s.remove_prefix(1);
    }
    const auto v = digits_value(s);
    if (!v) return std::nullopt;
    return negative ? -*v : *v;
}

// Holds the same four prefixes as the branch of own_id that uses it. A prefix added there but not
// here would leave the maker's name blank in the sentence.
std::string maker_name(std::string_view sig) {
    static const std::map<std::string, std::string, std::less<>> NAMES = {
        {"iZtp", "iZotope"}, {"ksWV", "Waves"}, {"Vxng", "Voxengo"}, {"NiIn", "Native Instruments"}};
    const auto it = NAMES.find(sig.substr(0, 4));
    return it == NAMES.end() ? std::string() : it->second;
}

// The test against 0x80 comes first, so bytes of a multi-byte character never count as letters,
// whatever the locale.
bool word_byte(unsigned char c) { return (c < 0x80 && std::isalnum(c) != 0) || c == '_'; }

}  // namespace

// A whole signature is tried before the maker prefixes, so one plug-in can differ from its maker's
// rule. The flag is false only for the fallback of 1, and own_id then adds PREDICTED to its
// sentence.
std::pair<int, bool> offset(std::string_view sig) {
    for (const auto& [k, v] : OFFSET)
        if (sig == k) return {v, true};
    for (const auto& [k, v] : MAKER_OFFSET)
        if (starts(sig, k)) return {v, true};
    return {1, false};
}

Control own_id(PtControls& lists, const std::string& sig, std::int64_t idx, const std::optional<std::string>& name,
               const std::optional<Bytes>& state, const std::optional<std::int64_t>& rank) {
    // Whatever by_list returns is final, even a Control with only a reason. The rules below run
    // only for a plug-in that Pro Tools' list does not hold.
    if (auto listed = by_list(lists, sig, name, rank)) return *listed;
    const std::optional<std::vector<std::string>> lst = ccs_ids(state);
    const bool named = name && !name->empty();
    // Reads lst without testing it, so each use must first have made sure that there is a list.
    const auto in_list = [&](const std::string& s) { return std::find(lst->begin(), lst->end(), s) != lst->end(); };
    const std::string index = std::to_string(idx);

    // The first matching branch decides. The signature rules for known makers mostly stand before
    // those that read the name's form or the plug-in's list, so moving a branch can change the id
    // of a plug-in that fits two of them.
    std::optional<std::string> cand;
    std::string how;
    if (starts(sig, "FabF") || starts(sig, "oDin") || starts(sig, "AAS ") || starts(sig, "Artu")) {
        cand = index;
        how = "the parameter's number, as this maker's plug-ins name their controls";
    } else if (starts(sig, "UHfX")) {
        // Lower case without a prefix: index 26 gives "1a".
        cand = cfmt("%llx", static_cast<unsigned long long>(idx));
        how = "the parameter's number in hex, as u-he's plug-ins name their controls";
    } else if ((starts(sig, "iZtp") || starts(sig, "ksWV") || starts(sig, "Vxng") || starts(sig, "NiIn")) && named) {
        cand = *name;
        how = "the control's name, as " + maker_name(sig) + "'s plug-ins name their controls";
    } else if (starts(sig, "VstPXf")) {
        std::string code = "ctl";
        // 48 is the code of "0", so index 0 gives "ctl0" and index 10 gives "ctl:", the character
        // after "9". The number is a character code, not a decimal text.
        common::append_utf8(code, static_cast<long>(48 + idx));
        cand = code;
        how = "Xfer's control code";
    } else if (sig == "sftbTTCC") {
        // Counts from one with at least two digits: index 0 gives "cT01".
        cand = cfmt("cT%02lld", static_cast<long long>(idx + 1));
        how = "Softube's control code";
    } else if (named && *name == cfmt("#%03lld", static_cast<long long>(idx))) {
        cand = *name;
        how = "the parameter's name, its number";
    } else if (starts(sig, "ikm_") && name && *name == cfmt("Param %lld", static_cast<long long>(idx + 1))) {
        // The name counts from one and has a blank, the id counts from zero and has none: "Param
        // 5" at index 4 gives "Param4".
        cand = cfmt("Param%lld", static_cast<long long>(idx));
        how = "IK's control code";
    } else if (lst && std::all_of(lst->begin(), lst->end(), [](const std::string& s) { return all_digits(s); })) {
        // ccs_ids never returns an empty list, so all_of cannot hold here merely because there was
        // nothing to test.
        cand = index;
        how = "the parameter's number, as the plug-in's own list in Pro Tools names its controls";
    } else if (lst && named && in_list(*name)) {
        cand = *name;
        how = "the control's name, as the plug-in's own list in Pro Tools names its controls";
    } else if (lst && named && in_list(index + *name)) {
        // The number and name are joined with nothing between them: index 3 and "Gain" give
        // "3Gain".
        cand = index + *name;
        how = "the parameter's number and name, as the plug-in's own list in Pro Tools names its controls";
    }
    if (!cand || cand->empty())
        return {std::nullopt, std::nullopt,
                lst ? "its control's id was not found in the plug-in's own list in Pro Tools"
                    : "which Pro Tools control a parameter of this plug-in is was not measured"};
    // This also tests the makers' rules: where the plug-in's own list is at hand, an id missing
    // from it is given up, and the sentence names it.
    if (lst && !in_list(*cand))
        return {std::nullopt, std::nullopt,
                "its control's id " + common::repr_text(*cand) + " is not in the plug-in's own list in Pro Tools"};
    // The number is the index plus the plug-in's offset; with the fallback of 1, index 4 is
    // control 5.
    const auto [off, known] = offset(sig);
    return {cand, idx + off, known ? how : how + PREDICTED};
}

// ---- Pro Tools' own control lists ----------------------------------------------------------

ControlLists parse_ptcontrols(std::string_view text) {
    ControlLists out;
    for (std::string_view line : lines_of(text)) {
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto f = fields_of(line);
        // The field count must be tested first: an empty line has one field and is skipped before
        // front() is called on it.
        if (f.size() != 4 || line.front() == '#') continue;
        const auto number = digits_value(f[1]);
        // A heading row is skipped here, as its second field is not a number.
        if (!number) continue;
        // Rows of one signature stay in file order, which is the order that by_list's rank counts
        // in.
        out[std::string(f[0])].push_back({*number, std::string(f[2]), std::string(f[3])});
    }
    return out;
}

const ControlLists& PtControls::table() {
    if (table_) return *table_;
    // The empty table is stored before anything is read. With the list switched off or no file to
    // open it simply stays empty, and later calls do not look again, even if the environment has
    // changed.
    table_.emplace();
    if (common::env_one("SORVANT_PTCONTROLS_OFF")) return *table_;
    const std::string given = common::env_text("SORVANT_PTCONTROLS");
    const std::string path = !given.empty() ? given : common::exe_folder() + "/sorvant_ptcontrols.tsv";
    std::ifstream f(path, std::ios::binary);
    if (!f) return *table_;
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (!common::is_valid_utf8(text))
        throw std::runtime_error("Pro Tools' list of plug-in controls " + common::repr_text(path) + " is not UTF-8 text");
    *table_ = parse_ptcontrols(text);
    return *table_;
}

std::optional<Control> by_list(PtControls& lists, const std::string& sig, const std::optional<std::string>& name,
                               const std::optional<std::int64_t>& rank) {
    // No value means that the plug-in is not in the list and own_id may try its other rules. A
    // Control without an id means that it is listed but the control cannot be told, and own_id
    // stops there.
    const ControlLists& table = lists.table();
    const auto it = table.find(sig.substr(0, 8));
    if (it == table.end() || it->second.empty()) return std::nullopt;
    if (!name || name->empty())
        return Control{std::nullopt, std::nullopt,
                       "its control's name is not known, and Pro Tools' list of this plug-in's controls goes by name"};
    // Both names are lowered, so letter case makes no difference; blanks and punctuation still do.
    const std::string want = common::unicode_lower(*name);
    std::vector<const ListRow*> rows;
    for (const ListRow& r : it->second)
        if (common::unicode_lower(r.name) == want) rows.push_back(&r);
    if (rows.empty())
        return Control{std::nullopt, std::nullopt, "no control of that name in Pro Tools' own list of this plug-in's controls"};
    const ListRow* row = rows[0];
    if (rows.size() > 1) {
        // The rank counts from zero among the rows of the same name: with two rows, 0 and 1 choose
        // one and 2 is refused. With a single row the rank is not looked at.
        if (!rank || *rank < 0 || *rank >= static_cast<std::int64_t>(rows.size()))
            return Control{std::nullopt, std::nullopt,
                           cfmt("%zu controls of that name in Pro Tools' own list of this plug-in's controls, and which "
                                "one is not known",
                                rows.size())};
        row = rows[static_cast<std::size_t>(*rank)];
    }
    return Control{row->ident, row->number, "Pro Tools' own list of this plug-in's controls, by its name"};
}

std::optional<std::vector<std::string>> ccs_ids(const std::optional<Bytes>& state) {
    // Reads the control ids from the plug-in's saved state: it finds the marker text, then the
    // first four 01 bytes after it, and walks the records that follow. No value means that no
    // usable list was found, which own_id treats differently from a list lacking an id.
    if (!state || state->empty()) return std::nullopt;
    const BytesView s = *state;
    const std::size_t i = s.find("Complete Controls State");
    if (i == BytesView::npos) return std::nullopt;
    const std::size_t m = s.find(BytesView("\x01\x01\x01\x01", 4), i);
    if (m == BytesView::npos) return std::nullopt;
    std::vector<std::string> ids;
    std::size_t q = m + 4;
    // A record is "d_" or "l_", the id, a zero byte, padding and a value. The walk ends at the
    // first place that does not look like one, and the ids read so far are kept.
    while (q + 4 <= s.size() && (s[q] == 'd' || s[q] == 'l') && s[q + 1] == '_') {
        const std::size_t e = s.find('\0', q);
        // An id without its closing zero byte drops the whole list, as a shortened list could make
        // own_id turn down a true id.
        if (e == BytesView::npos) return std::nullopt;
        ids.push_back(common::latin1(s.substr(q + 2, e - q - 2)));
        std::size_t n = e + 1;
        // Pads to a multiple of four counted from the record's start, not the state's: "d_Gain"
        // and its zero byte take 7 bytes, so one is added.
        n += (4 - (n - q) % 4) % 4;
        // The right side still reads the old q, the record's kind letter: eight value bytes follow
        // a "d" and four an "l". The "d_Gain" record thus ends 16 bytes after its start.
        q = n + (s[q] == 'd' ? 8 : 4);
    }
    if (ids.empty() || std::any_of(ids.begin(), ids.end(), [](const std::string& x) { return x.empty(); }))
        return std::nullopt;
    return ids;
}

// ---- JUCE parameter own ids ----------------------------------------------------------------

std::optional<std::string> juce_own(std::int64_t idx, const std::optional<std::string>& ident, BytesView doc,
                                    const std::optional<std::string>& name) {
    // The identifier is taken as the hash of a text id, and the text is found by hashing guesses:
    // the index, the name, the document's texts, then the single words in them. The first guess
    // that hits is returned.
    if (!ident) return std::nullopt;
    const std::optional<std::int64_t> want = int_value(*ident);
    if (!want) return std::nullopt;
    // The hash is widened without a sign, so an identifier written as a negative number matches no
    // guess.
    const auto hit = [&](std::uint32_t h) { return static_cast<std::int64_t>(h) == *want; };
    const std::string index = std::to_string(idx);
    if (hit(juceid::juce_hash(index))) return index;
    if (name && !name->empty() && hit(juceid::juce_hash(*name))) return *name;

    // The document's texts: a letter, digit or underscore, then up to 63 of those, blanks, full
    // stops and hyphens.
    const auto head = [](unsigned char c) { return c < 0x80 && (std::isalnum(c) != 0 || c == '_'); };
    const auto body = [&](unsigned char c) { return head(c) || c == ' ' || c == '.' || c == '-'; };
    std::vector<BytesView> cands;
    for (std::size_t i = 0; i < doc.size();) {
        if (!head(static_cast<unsigned char>(doc[i]))) {
            ++i;
            continue;
        }
        // A run longer than 64 bytes is cut, and the search goes on from the cut: 70 letters give
        // one candidate of 64 and one of 6.
        std::size_t j = i + 1;
        while (j < doc.size() && j - i < 64 && body(static_cast<unsigned char>(doc[j]))) ++j;
        cands.push_back(doc.substr(i, j - i));
        i = j;
    }
    // All whole texts are tried before any part of one, so an id with blanks is found as it
    // stands, such as "Low Gain" before "Low".
    for (const BytesView c : cands)
        if (hit(juceid::juce_hash_latin1(c))) return common::latin1(c);
    for (const BytesView c : cands)
        for (std::size_t i = 0; i < c.size();) {
            // Blanks, full stops and hyphens part the words here, so an id that stands next to
            // other text is still reached.
            if (!word_byte(static_cast<unsigned char>(c[i]))) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < c.size() && word_byte(static_cast<unsigned char>(c[j]))) ++j;
            if (hit(juceid::juce_hash_latin1(c.substr(i, j - i)))) return common::latin1(c.substr(i, j - i));
            i = j;
        }
    // Last comes an identifier that is the plain index and no hash. A text whose hash equals it
    // has already been returned by now.
    if (*want == idx) return index;
    return std::nullopt;
}

std::pair<std::optional<std::string>, std::string> juce_own_vst2(std::int64_t idx, const std::optional<std::string>& name,
                                                                 BytesView doc) {
    if (name && (*name == "Bypass" || *name == "Wet" || *name == "Delta"))
        return {std::nullopt, "a parameter named " + *name +
                                  ", which REAPER adds to every plug-in (a VST2's envelope does not tell the two apart)"};
    // There is no identifier to test against here, so the document's id attributes are gathered
    // and the name is accepted only if it is one of them.
    std::vector<std::string> ids;
    for (std::size_t at = doc.find("id=\""); at != BytesView::npos; at = doc.find("id=\"", at + 1)) {
        // Skips attributes that merely end in id, such as paramid=", where a letter, digit or
        // underscore stands before the match.
        if (at > 0 && word_byte(static_cast<unsigned char>(doc[at - 1]))) continue;
        const std::size_t from = at + 4;
        const std::size_t end = doc.find('"', from);
        if (end == BytesView::npos || end == from) continue;
        ids.push_back(common::latin1(doc.substr(from, end - from)));
        // Goes on from the closing quote, so the text of a value is not searched for further
        // attributes.
        at = end;
    }
    // A document with no ids at all falls back on the index, but one whose ids lack the name gives
    // none.
    if (ids.empty())
        return {std::to_string(idx),
                "the parameter's index, as JUCE plug-ins whose document lists no ids number their controls (15 of 17 "
                "such plug-ins read; on four VST2s every value at the same index as in Pro Tools' own list); not "
                "proven for this plug-in"};
    // The comparison is exact, letter case included, unlike the one in by_list.
    if (name && !name->empty() && std::find(ids.begin(), ids.end(), *name) != ids.end())
        return {*name, "the parameter's name, which its document lists as one of its ids"};
    return {std::nullopt,
            "its document lists ids and none of them is the parameter's name (a VST2 envelope holds no identifier)"};
}

// ---- the lane id check ---------------------------------------------------------------------

namespace {

std::string read_whole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot open " + common::repr_text(path));
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

void check(const std::string& lanes_tsv, const std::string& params_tsv, std::ostream& out) {
    // Label -> (index, name) in the order the indexes first appear.
    std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> params;
    // Bad UTF-8 is tolerated in the parameter list, and rows that do not fit are passed over,
    // while a bad lanes row ends the whole check with an exception.
    const std::string ptext = common::utf8_lenient(read_whole(params_tsv));
    for (const std::string_view line : lines_of(ptext)) {
        const auto f = fields_of(line);
        if (f.size() < 4) continue;
        const auto index = digits_value(f[2]);
        if (!index) continue;
        auto& list = params[std::string(f[0])];
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == *index; });
        // An index seen again under the same label takes the later name but keeps its first place.
        if (it != list.end()) it->second = std::string(f[3]);
        else list.emplace_back(*index, std::string(f[3]));
    }

    const std::string ltext = read_whole(lanes_tsv);
    PtControls lists;
    int same = 0, num_same = 0, differ = 0, none = 0;
    int row = 0;
    for (const std::string_view line : lines_of(ltext)) {
        // Rows count from one and blank lines are counted too. A blank line has one field, so it
        // is refused below.
        ++row;
        if (!common::is_valid_utf8(line)) throw std::runtime_error(cfmt("lanes row %d is not UTF-8 text", row));
        const auto f = fields_of(line);
        if (f.size() < 7) throw std::runtime_error(cfmt("lanes row %d has %zu fields, not seven", row, f.size()));
        const std::string sig(f[2]), label(f[3]), control(f[4]), ident(f[6]);
        const auto pt = int_value(f[5]);
        if (!pt) throw std::runtime_error(cfmt("lanes row %d: its control number %s is not a whole number", row,
                                               common::repr_text(f[5]).c_str()));
        static const std::vector<std::pair<std::int64_t, std::string>> NO_PARAMS;
        const auto pit = params.find(label);
        const auto& names = pit == params.end() ? NO_PARAMS : pit->second;
        std::vector<const std::pair<std::int64_t, std::string>*> cands;
        for (const auto& e : names) {
            // A name with a group before it matches by its last part: "Band 1: Gain" fits the
            // control "Gain".
            const std::size_t colon = e.second.rfind(": ");
            if (e.second == control || (colon != std::string::npos && e.second.substr(colon + 2) == control))
                cands.push_back(&e);
        }
        std::vector<const std::pair<std::int64_t, std::string>*> near;
        // Among parameters of the same name, those whose index is one or two below the control
        // number are preferred: control 6 fits index 5 or 4. Where none is that near, all of them
        // stay.
        for (const auto* c : cands)
            if (*pt - c->first == 1 || *pt - c->first == 2) near.push_back(c);
        if (!near.empty()) cands = near;
        // Zero or several candidates count as not formed; no guess is made that could show up as a
        // false difference.
        if (cands.size() != 1) {
            ++none;
            continue;
        }
        const Control got = own_id(lists, sig, cands[0]->first, cands[0]->second);
        if (!got.ident) {
            ++none;
        } else if (*got.ident == ident) {
            ++same;
            // A missing number compares unequal, so it counts as an id without its number.
            if (got.number == *pt) ++num_same;
        } else {
            ++differ;
            out << "  DIFFERS " << sig << " " << common::repr_text(control) << ": " << common::repr_text(*got.ident)
                << ", Pro Tools " << common::repr_text(ident) << '\n';
        }
    }
    out << cfmt("lanes: %d own ids the same as Pro Tools' (%d with its control number too), %d differ, %d not formed\n",
                same, num_same, differ, none);
}

int main(const std::vector<std::string>& a, std::ostream& out) {
    // The first word is the command's own, so two paths make three.
    if (a.size() != 3) {
        out << "usage: sorvantdev laneids LANES.tsv PARAMS.tsv\n"
               "  LANES.tsv: one lane Pro Tools wrote a row: -, -, signature, plug-in label, control name,\n"
               "  control number, own id; PARAMS.tsv: REAPER's parameter list (label, file, index, name)\n";
        return 2;
    }
    check(a[1], a[2], out);
    // Lanes that differ do not change the status; they show only in the printed lines and the
    // totals.
    return 0;
}

}  // namespace laneids
