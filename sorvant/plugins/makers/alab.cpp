// Analog Lab 4's state rule, its teacher check and its scoring command.
#include "sorvant/plugins/makers/alab.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <set>
#include <stdexcept>

#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/plugins/corpus.hpp"

namespace alab {

using common::cfmt;

namespace {

constexpr std::size_t ENTRIES = 766;
// Offset at which the head text must stand; the search for the mark starts here too, so equal
// bytes earlier in the state are not taken for it.
constexpr std::size_t HEAD_AT = 28;
const Bytes MARK("\x01\x01\x01\x01", 4);
// The length is given because the codes begin with zero bytes, at which a plain literal would end.
const Bytes CODES("\0\0\0\0ArtuAla2Ala2Ala2", 20);

[[noreturn]] void bad(const std::string& why) { throw std::invalid_argument(why); }

// The offset is compared first, so that the subtraction cannot wrap below zero. With 10 bytes and
// offset 8 only 2 remain, and it throws.
std::uint32_t le32_at(BytesView b, std::size_t o) {
    if (o > b.size() || b.size() - o < 4) bad(cfmt("a length word at %zu lies past the state's end (%zu bytes)", o, b.size()));
    return common::le32(b, o);
}

std::uint32_t be32_at(BytesView b, std::size_t o) {
    if (o > b.size() || b.size() - o < 4) bad(cfmt("a length word at %zu lies past the state's end (%zu bytes)", o, b.size()));
    return common::be32(b, o);
}

void put_le(Bytes& out, std::uint64_t v) { common::put_le32(out, static_cast<std::uint32_t>(v)); }

// True for an empty view as well, which parts relies on when there are no extra bytes.
bool all_zero(BytesView b) { return b.find_first_not_of('\0') == BytesView::npos; }

// One entry of the list: where its name begins and ends, and where its value stands.
struct Entry {
    std::size_t at, name_end, value;
};

// The list's entries in order, and where the walk stopped.
std::pair<std::vector<Entry>, std::size_t> walk(BytesView state) {
    std::vector<Entry> got;
    const std::size_t mark = state.size() > HEAD_AT ? state.find(BytesView(MARK), HEAD_AT) : BytesView::npos;
    // Without a mark the result is empty rather than an error; parts then refuses it by its entry
    // count.
    if (mark == BytesView::npos) return {got, state.size()};
    std::size_t pos = mark + 4;
    // The length test comes first because substr throws when it starts past the end, which pos can
    // be after a cut-off last value.
    while (pos + 2 <= state.size() && state.substr(pos, 2) == "d_") {
        const std::size_t e = state.find('\0', pos);
        if (e == BytesView::npos) bad(cfmt("the list's entry at %zu has no end to its name", pos));
        // The value starts at the next multiple of four from the state's start, after the name's
        // zero: a zero at 36 gives (37 + 3) / 4 * 4 = 40, a zero at 35 gives 36.
        const std::size_t value = (e + 1 + 3) / 4 * 4;
        got.push_back({pos, e, value});
        pos = value + 8;
    }
    return {got, pos};
}

}  // namespace

// Control number in the list against field name in the archive, 45 in all. The fields of both
// parts count from 0 and the macros from 1, so control 21 is Part2_Param0 and control 41 is
// Macro1.
const std::vector<std::pair<int, std::string>> LIST_MAP = [] {
    std::vector<std::pair<int, std::string>> m{{0, "MASTER"}};
    for (int k = 1; k <= 20; ++k) m.emplace_back(k, cfmt("Part1_Param%d", k - 1));
    for (int k = 21; k <= 40; ++k) m.emplace_back(k, cfmt("Part2_Param%d", k - 21));
    for (int k = 41; k <= 44; ++k) m.emplace_back(k, cfmt("Macro%d", k - 40));
    return m;
}();

Bytes doc_of(BytesView chunk) {
    if (chunk.size() < 16) bad("REAPER's state is shorter than its head");
    const std::uint64_t n = le32_at(chunk, 0);
    const char* form = "REAPER's state is not n, 1, a document, n, 0 and the same document";
    // The size is settled before the second half is read, and n is held in 64 bits so that 16 + 2
    // * n cannot wrap. For n = 100 the state is 216 bytes, with the repeated length at 108 and the
    // second document at 116.
    if (le32_at(chunk, 4) != 1 || chunk.size() != 16 + 2 * n) bad(form);
    if (le32_at(chunk, 8 + n) != n || le32_at(chunk, 12 + n) != 0) bad(form);
    if (chunk.substr(8, n) != chunk.substr(16 + n)) bad(form);
    return Bytes(chunk.substr(8, n));
}

// Takes a state apart, or throws where it does not have the expected frame. The offsets it returns
// are what ala_state cuts the teacher by, so both must keep to the same layout.
Parts parts(BytesView state) {
    if (state.size() < HEAD_AT + HEAD.size() || state.substr(HEAD_AT, HEAD.size()) != HEAD)
        bad("the state is not a Complete Controls State list");
    const auto [entries, q] = walk(state);
    if (entries.size() != ENTRIES) bad(cfmt("the list holds %zu entries (766 read)", entries.size()));
    const std::uint64_t rest = be32_at(state, q);
    // The length word counts from its own first byte, so q + rest is where the counted part ends.
    // The difference is signed because a word that is too large gives a negative one, which is
    // then refused.
    const std::int64_t extra = static_cast<std::int64_t>(state.size()) - static_cast<std::int64_t>(q + rest);
    const char* frame = "what follows the list is not its length, the codes and 32 zero bytes";
    if (extra != 0 && extra != 4) bad(frame);
    if (!all_zero(state.substr(state.size() - extra))) bad(frame);
    if (state.size() < q + 56 || state.substr(q + 4, 20) != CODES || !all_zero(state.substr(q + 24, 32))) bad(frame);
    const std::uint64_t n = le32_at(state, q + 56);
    const std::uint64_t p = q + 60 + n;
    const std::size_t end = state.size() - extra;
    // The order matters: reading the second length checks that p lies within the state, and the
    // end is tested before the documents are compared.
    if (le32_at(state, p) != n || p + 4 + n > end || state.substr(q + 60, n) != state.substr(p + 4, n))
        bad("the document is not there twice");
    // The tail is whatever stands between the second document and the extra zero bytes; it is kept
    // as it is, not interpreted.
    return {q, n, Bytes(state.substr(p + 4 + n, end - (p + 4 + n))), static_cast<std::size_t>(extra)};
}

// Puts the chunk's document into the teacher's frame. The list is copied with the teacher's
// control values, which ala_full then replaces for the controls in LIST_MAP.
Bytes ala_state(BytesView chunk, BytesView teacher_state) {
    const Bytes doc = doc_of(chunk);
    const Parts t = parts(teacher_state);
    Bytes out(teacher_state.substr(0, t.q));
    // 64 is the length word itself, 4, the codes and zeros, 52, and the two document lengths, 8. A
    // document of 100 bytes and a tail of 12 give 276.
    common::put_be32(out, static_cast<std::uint32_t>(64 + 2 * doc.size() + t.tail.size()));
    // Copies the 20 bytes of codes and the 32 zeros that follow the teacher's length word.
    out += teacher_state.substr(t.q + 4, 52);
    put_le(out, doc.size());
    out += doc;
    put_le(out, doc.size());
    out += doc;
    out += t.tail;
    out.append(t.extra, '\0');
    // A length word that does not match the state's length hangs Pro Tools.
    common::set_le32(out, 4, static_cast<std::uint32_t>(out.size() - 8 - t.extra));
    return out;
}

double archive_value(BytesView doc, BytesView name) {
    // The name's length and the spaces are part of the key, so Part1_Param1 is looked for as " 12
    // Part1_Param1 " and does not match Part1_Param10.
    const Bytes key = " " + std::to_string(name.size()) + " " + Bytes(name) + " ";
    const std::size_t at = doc.find(key);
    const Bytes shown(name);
    if (at == BytesView::npos) bad(cfmt("the archive holds %s %s times, not once", shown.c_str(), "no"));
    if (doc.find(key, at + 1) != BytesView::npos)
        bad(cfmt("the archive holds %s %s times, not once", shown.c_str(), "more"));
    const std::size_t from = at + key.size();
    // A value at the very end of the document has no space after it; npos is then cut back to the
    // document's size.
    const std::size_t to = std::min(doc.find(' ', from), doc.size());
    const BytesView text = doc.substr(from, to - from);
    // A leading plus sign reads as the number after it.
    const BytesView digits = text.starts_with('+') && !text.starts_with("+-") ? text.substr(1) : text;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The whole text must be used up: 0.5x is refused, not read as 0.5.
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
        bad(cfmt("the archive's %s is not a number (%s)", shown.c_str(), common::repr(text).c_str()));
    return v;
}

// Maps control number to the offset of its value. An entry whose name is not a number throws, and
// of two entries with the same number the later one counts.
std::map<int, std::size_t> list_entries(BytesView state) {
    std::map<int, std::size_t> at;
    for (const Entry& e : walk(state).first) {
        const BytesView digits = state.substr(e.at + 2, e.name_end - e.at - 2);
        int k = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
        if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
            bad(cfmt("the list's entry at %zu is not named by a control number", e.at));
        at[k] = e.value;
    }
    return at;
}

Bytes ala_full(BytesView chunk, BytesView teacher_state) {
    const Bytes doc = doc_of(chunk);
    Bytes out = ala_state(chunk, teacher_state);
    const std::map<int, std::size_t> at = list_entries(out);
    for (const auto& [k, field] : LIST_MAP) {
        const double v = archive_value(doc, field);
        const auto it = at.find(k);
        if (it == at.end()) bad(cfmt("the teacher's list holds no control %d", k));
        // walk does not check that the last value is complete, so this keeps the write within the
        // buffer.
        if (it->second + 8 > out.size()) bad(cfmt("control %d's value lies past the state's end", k));
        // Pro Tools holds a control as a single-precision value.
        const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(static_cast<float>(v)));
        // The highest byte goes first, so 1.0 is written as 3f f0 and six zero bytes.
        for (int b = 0; b < 8; ++b) out[it->second + b] = static_cast<char>(bits >> (8 * (7 - b)) & 0xff);
    }
    return out;
}

// Rebuilds the teacher's state from its own chunk and demands the same bytes, except in the values
// of the controls in LIST_MAP, where a difference is let pass. A malformed chunk or state throws
// instead of returning false.
bool teacher_ok(BytesView t_chunk, BytesView t_state) {
    const Bytes got = ala_full(t_chunk, t_state);
    if (got.size() != t_state.size()) return false;
    const std::map<int, std::size_t> at = list_entries(t_state);
    std::vector<bool> free(got.size(), false);
    for (const auto& [k, field] : LIST_MAP) {
        const auto it = at.find(k);
        if (it == at.end()) bad(cfmt("the teacher's list holds no control %d", k));
        for (std::size_t b = it->second; b < it->second + 8 && b < free.size(); ++b) free[b] = true;
    }
    for (std::size_t b = 0; b < got.size(); ++b)
        if (got[b] != t_state[b] && !free[b]) return false;
    return true;
}

int main(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() < 2) throw std::invalid_argument("usage: alab FOLDER");
    struct Pair {
        Bytes chunk, state;
    };
    std::vector<Pair> pairs;
    for (const auto& p : corpus::chunks(args[1], SIG)) pairs.push_back({common::read_file(p), corpus::state_of(p)});
    if (pairs.empty()) bad("no " + SIG + ".*.chunk in " + args[1] + " (the teacher is missing)");
    // The first pair lends its frame to all the others. The reference stays valid because pairs
    // does not grow after this.
    const Bytes& teacher = pairs.front().state;
    long exact = 0, but_list = 0;
    std::set<Bytes> tails;
    for (const auto& [chunk, state] : pairs) {
        const Parts p = parts(state);
        tails.insert(p.tail);
        // ala_state and not ala_full, so the list keeps the teacher's values and a state with
        // other control values can match only from the end of the list on.
        const Bytes got = ala_state(chunk, teacher);
        if (got == state) ++exact;
        // The sizes are compared first, so that p.q is a valid offset in both. An exact match is
        // counted here as well, so this number is never below the other.
        if (got.size() == state.size() && BytesView(got).substr(p.q) == BytesView(state).substr(p.q)) ++but_list;
    }
    std::vector<std::string> shown;
    for (const Bytes& t : tails) shown.push_back(common::hex(t).substr(0, 40));
    std::sort(shown.begin(), shown.end());
    // At most three tails are shown, of each no more than its first 20 bytes in hex; the count
    // printed is still that of all distinct tails.
    if (shown.size() > 3) shown.resize(3);
    for (auto& s : shown) s = "'" + s + "'";
    out << cfmt("%zu pairs; built with one teacher: to the byte %ld, the same but for the 766 values %ld; tails: %zu "
                "kind(s) [%s]\n",
                pairs.size(), exact, but_list, tails.size(), common::join(shown, ", ").c_str());
    return 0;
}

}  // namespace alab
