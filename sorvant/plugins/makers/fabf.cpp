/*
 * Converts FabFilter plug-in states between the containers that REAPER, CLAP hosts and Pro Tools
 * keep, and compares a project's Pro-Q 3 blocks with a session's inserts. The readers turn a chunk
 * into plain values and a preset name, and list_state writes such values over the entries of a
 * teacher state whose length it keeps. The conversions hold no state between calls: they take byte
 * views and return new bytes. Malformed input is refused through need before a result is returned,
 * while an unreadable file throws std::runtime_error instead. The check reads both files first,
 * groups the blocks by their value bytes, then rebuilds each insert and looks up its group.
 */
#include "sorvant/plugins/makers/fabf.hpp"

#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/plugins/reaeq2eq3.hpp"

namespace fabf {

using common::cfmt;

namespace {

// A rule with steps 0 takes the linear branch in c2_vst2_units; a nonzero step count takes the
// rounding branch, where lo and hi go unread.
constexpr Rule R(double lo, double hi) { return {lo, hi, 0}; }
constexpr Rule S(int steps) { return {0, 0, steps}; }
constexpr std::string_view MARK("\x01\x01\x01\x01", 4);
// The explicit length keeps the two NUL bytes that end each tag; built from the literal alone, the
// views would stop after "l_" and "d_".
constexpr std::string_view L_TAG("l_\0\0", 4), D_TAG("d_\0\0", 4);
constexpr std::string_view PRESET_SECTION = "FFPrFabFilter Preset Name";

// Reinterprets the four little-endian bytes as a float without converting them; callers check the
// bounds first.
float f32_at(BytesView b, std::size_t o) { return std::bit_cast<float>(common::le32(b, o)); }

void put_f32(Bytes& out, double v) { common::put_le32(out, std::bit_cast<std::uint32_t>(static_cast<float>(v))); }

// High word first, so that the eight bytes form one big-endian number.
void put_be64(Bytes& out, std::uint64_t v) {
    common::put_be32(out, static_cast<std::uint32_t>(v >> 32));
    common::put_be32(out, static_cast<std::uint32_t>(v));
}

// False where fewer than four bytes are left, so the loops that walk the entries end at the end of
// the data; the size test must come first because substr throws when q lies past the end.
bool tag_at(BytesView b, std::size_t q, std::string_view tag) { return q + 4 <= b.size() && b.substr(q, 4) == tag; }

}  // namespace

// The index is the value's position in the state, so the order must not change. S(8) yields the
// whole numbers 0 to 7. If an entry were dropped, the array would fill up with a zero rule at its
// end, which turns its value into 0 with no error.
const std::array<Rule, 46> C2_VST2 = {
    S(8),         R(-60, 0),   R(0, 1),      R(0, 72),   R(0, 60),     R(0, 1),    R(0, 1),    S(2),
    R(0, 20),     R(0, 1),     R(-1, 1),     R(-1, 1),   R(-1, 1),     R(-1, 1),   S(2),       S(2),
    S(2),         R(-36, 36),  R(0, 1),      S(4),       S(2),         C2_HZ,      S(9),       S(2),
    S(2),         C2_HZ,       R(-30, 30),   R(0, 1),    S(6),         S(2),       C2_HZ,      S(9),
    S(2),         S(2),        R(0, 2),      R(-1, 1),   R(-1, 1),     R(-1, 1),   R(-1, 1),   S(2),
    S(3),         S(2),        S(2),         S(5),       S(2),         S(2),
};

// The round trip through float drops the extra digits: 0.1 comes back as about 0.100000001490116.
double f32(double v) { return static_cast<double>(static_cast<float>(v)); }

// Walks the container in order: "FabF", the version word, the preset name with its length, a zero
// word, the count and then the floats. Only the first "FabF" is considered, so a container of
// version 3 is refused even if one of version 2 follows it.
std::vector<double> fabf_floats(BytesView chunk) {
    const std::size_t at = chunk.find("FabF");
    // The version word must lie inside the chunk to be read at all.
    need(at != BytesView::npos && at + 8 <= chunk.size() && common::le32(chunk, at + 4) == 2,
         "no FabF container of version 2 in the state");
    // The name has no fixed length, so the offset that rstr returns after it is what locates the
    // remaining fields.
    const std::size_t q = rstr(chunk, at + 8).second;
    need(q + 8 <= chunk.size() && common::le32(chunk, q) == 0, "the word after the preset name is not 0");
    const std::uint32_t count = common::le32(chunk, q + 4);
    // A count of 0 is refused, and 4095 is the largest accepted. The size test covers all the
    // values at once, so the loop below needs no check of its own.
    need(count > 0 && count < 4096 && q + 8 + 4ull * count <= chunk.size(),
         "the container's count of values runs past its end");
    std::vector<double> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(f32_at(chunk, q + 8 + 4 * i));
    return out;
}

// Unlike fabf_floats, this does not look at the version word: a container of version 7 still gives
// its name.
Bytes fabf_preset(BytesView chunk) {
    const std::size_t at = chunk.find("FabF");
    need(at != BytesView::npos, "no FabF container in the state");
    return rstr(chunk, at + 8).first;
}

// Expects the eight head bytes and then 46 little-endian floats from 0 to 1, 192 bytes in all;
// whatever follows them is ignored.
std::vector<double> c2_vst2_units(BytesView chunk) {
    need(chunk.substr(0, 8) == C2_VST2_HEAD, "its state is not the plain list of values REAPER keeps for this VST2");
    const std::size_t n = C2_VST2.size();
    need(chunk.size() >= 8 + 4 * n, cfmt("its state holds fewer than %zu values", n));
    std::vector<double> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double v = f32_at(chunk, 8 + 4 * i);
        // A millionth of slack on either side admits rounding noise: 1.0000005 passes and 1.00001
        // is refused. NaN is refused here, before it could reach the clamp.
        need(!std::isnan(v) && v >= -0.000001 && v <= 1.000001,
             "a value of its state is not between 0 and 1 (" + common::num_text(v) + ")");
        // Pulls the admitted noise back into 0 to 1, so that a linear value cannot leave its lo to
        // hi range.
        v = std::min(1.0, std::max(0.0, v));
        const Rule& r = C2_VST2[i];
        // Steps round with halves going up: S(2) at 0.5 gives floor(0.5 + 0.5) = 1, and S(9) at
        // 0.0625 gives floor(0.5 + 0.5) = 1. A linear rule such as R(-60, 0) at 0.5 gives -30.
        out.push_back(r.steps ? std::floor(v * (r.steps - 1) + 0.5) : f32(r.lo + (r.hi - r.lo) * v));
    }
    return out;
}

// Writes the layout that fabf_floats reads, with an empty preset name: 20 bytes of header and 46 x
// 4 of values make 204.
Bytes c2_vst2_as_fabf(BytesView chunk) {
    const std::vector<double> u = c2_vst2_units(chunk);
    Bytes out = "FabF";
    common::put_le32(out, 2);
    out += mkstr("");
    common::put_le32(out, 0);
    common::put_le32(out, static_cast<std::uint32_t>(u.size()));
    // Narrowing to float loses nothing, since c2_vst2_units returns small whole numbers or values
    // already rounded to single precision.
    for (double v : u) put_f32(out, v);
    return out;
}

std::size_t list_count(BytesView teacher) {
    std::size_t q = 3;
    if (const std::size_t head = teacher.find(LIST_HEAD); head != BytesView::npos)
        if (const std::size_t mark = teacher.find(MARK, head); mark != BytesView::npos) q = mark + 4;
    std::size_t n = 0;
    while (tag_at(teacher, q, L_TAG) || tag_at(teacher, q, D_TAG)) {
        // An l_ entry is a 4-byte tag and a 4-byte integer, a d_ entry the same tag and an 8-byte
        // double. The first bytes that are neither tag end the count.
        q += teacher[q] == 'l' ? 8 : 12;
        ++n;
    }
    return n;
}

// Walks the teacher's entries and the values side by side, patching a copy. Every replacement has
// the length of what it replaces, so offsets found in the teacher stay valid in the copy. The
// teacher's tag, not the value, decides whether an integer or a double is written.
Bytes list_state(BytesView teacher, const std::vector<double>& floats_in, const std::optional<Bytes>& preset,
                 bool fewer) {
    // The list has to start at exactly byte 28; a teacher shifted by a single byte is refused.
    need(teacher.find(LIST_HEAD) == 28, "the teacher's state is not a Complete Controls State list");
    const std::size_t mark = teacher.find(MARK, 28);
    need(mark != BytesView::npos, "no 01 01 01 01 ahead of the list's entries");
    std::size_t q = mark + 4;
    Bytes out(teacher);
    std::vector<double> floats = floats_in;
    // With fewer set, surplus values are dropped here, so the loop cannot run out of entries;
    // without it, a surplus value ends in the refusal below.
    if (fewer && floats.size() > list_count(teacher)) floats.resize(list_count(teacher));
    for (std::size_t k = 0; k < floats.size(); ++k) {
        const double v = floats[k];
        if (tag_at(teacher, q, L_TAG)) {
            const double whole = std::nearbyint(v);  // halves to the even neighbour
            // tag_at has proved only the four bytes of the tag, so the value's own bytes need this
            // check.
            need(q + 8 <= teacher.size(), "the list's last entry runs past the teacher's end");
            // The range is tested before the cast because converting an out-of-range double to an
            // integer is undefined; NaN and the infinities fail at isfinite.
            need(std::isfinite(whole) && whole >= std::numeric_limits<std::int32_t>::min() &&
                     whole <= std::numeric_limits<std::int32_t>::max(),
                 "a value of REAPER's state is not a whole number the list can hold (" + common::num_text(v) + ")");
            Bytes w;
            common::put_be32(w, static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)));
            out.replace(q + 4, 4, w);
            q += 8;
        } else if (tag_at(teacher, q, D_TAG)) {
            need(q + 12 <= teacher.size(), "the list's last entry runs past the teacher's end");
            Bytes w;
            // The double keeps its full bit pattern, without rounding.
            put_be64(w, std::bit_cast<std::uint64_t>(v));
            out.replace(q + 4, 8, w);
            q += 12;
        } else {
            throw Refuse(cfmt("the list holds %zu entries where REAPER's state holds %zu values", k, floats.size()));
        }
    }
    // Entries left without a value keep what the teacher holds. This skip does not check that the
    // last entry is complete, so q may pass the teacher's end; the next two lookups allow for
    // that.
    if (fewer)
        while (tag_at(teacher, q, L_TAG) || tag_at(teacher, q, D_TAG)) q += teacher[q] == 'l' ? 8 : 12;
    // Compares two bytes, not the four of tag_at, so an entry whose tag goes on with something
    // other than two NULs also counts as one left over.
    const BytesView two = q < teacher.size() ? teacher.substr(q, 2) : BytesView();
    need(two != "l_" && two != "d_",
         cfmt("the list holds more entries than REAPER's state holds values (%zu)", floats.size()));
    // An absent preset leaves the name section as it is and unchecked; an empty one goes on and
    // clears the name.
    if (!preset) return out;
    const std::size_t p = q > teacher.size() ? BytesView::npos : teacher.find(PRESET_SECTION, q);
    // The section's text must start 20 bytes after the list, past a big-endian length word and 16
    // more bytes, and that length must equal the number of bytes following the word up to the
    // teacher's end.
    need(p != BytesView::npos && p == q + 20 && common::be32(teacher, q) == teacher.size() - q - 4,
         "what follows the list is not the preset name section");
    const std::size_t name_at = p + 36;
    // The field ends four bytes before the teacher's end, and the strict comparison leaves at
    // least one NUL after the name: a field of 23 bytes takes a name of up to 22.
    need(name_at + 4 <= teacher.size() && preset->size() < teacher.size() - name_at - 4,
         "the preset's name is longer than its field");
    // Everything from the name to the end is cut and then refilled with NULs, so no tail of a
    // longer old name survives and the total length is unchanged.
    out.replace(name_at, Bytes::npos, *preset);
    out.resize(teacher.size(), '\0');
    return out;
}

// The document is checked before the form is looked at, so an unknown form is reported only for a
// document that passes. In all forms the metadata after the values must open with the caller's
// code and the word 3.
Bytes clap_as(BytesView state, std::string_view form, BytesView code) {
    need(state.size() >= 12 && state.substr(0, 4) == "FFBS", "the CLAP state does not begin with FFBS");
    const std::uint64_t n = *fabfdoc::values_end(state);
    const bool meta = n + 8 <= state.size() && state.substr(static_cast<std::size_t>(n), 4) == code &&
                      common::le32(state, static_cast<std::size_t>(n + 4)) == 3;
    need(meta, "the CLAP state's metadata does not begin with " + common::repr(code) + " 3");
    if (form == "doc") return Bytes(state);
    if (form == "list") {
        // This form carries over just the preset name and the values; the float bytes are copied
        // as they are, without a trip through double.
        const DocParts p = parse_doc(state, code);
        Bytes out = "FabF";
        common::put_le32(out, 2);
        out += mkstr(p.preset);
        common::put_le32(out, 0);
        common::put_le32(out, p.count);
        return out + p.floats;
    }
    if (form == "new") {
        // Splits the document where the values end and gives each half a length word, a word of 1
        // or 0, and a closing section. With two values the split is at 20, so the first half is 20
        // + 12 = 32 bytes and the second length word stands at 8 + 32 = 40.
        const auto at = static_cast<std::size_t>(n);
        Bytes a(state.substr(0, at));
        a += "FFpr";
        common::put_le32(a, 1);
        common::put_le32(a, 0);
        Bytes b(state.substr(at));
        b += "FFed";
        b += Bytes(8, '\0');
        Bytes out;
        common::put_le32(out, static_cast<std::uint32_t>(a.size()));
        common::put_le32(out, 1);
        out += a;
        common::put_le32(out, static_cast<std::uint32_t>(b.size()));
        common::put_le32(out, 0);
        return out + b;
    }
    throw Refuse("no CLAP form " + common::repr_text(form));
}

}  // namespace fabf

// ---- the readers and the check --------------------------------------------------------------

namespace fabf {

namespace {

// Bytes from 0x80 up count as word characters, so a non-ASCII letter right after "<VST" means a
// different word.
bool word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A trimmed line that opens a plug-in state block: "<VST" or "<CLAP" as a whole word.
bool opens_block(std::string_view t) {
    // "<VST" followed by a space or by the end of the line matches; "<VSTX" does not.
    for (std::string_view w : {std::string_view("<VST"), std::string_view("<CLAP")})
        if (t.substr(0, w.size()) == w && (t.size() == w.size() || !word_char(t[w.size()]))) return true;
    return false;
}

// Returns a view into the caller's text, so that text has to outlive the result.
std::string_view trimmed(std::string_view s) {
    const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

// Splits at LF, CR and CRLF, and returns views into text. "a\r\n\nb" gives "a", "" and "b"; a line
// break at the very end adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        out.push_back(text.substr(start, i - start));
        // Steps over the LF of a CRLF pair, which would otherwise produce an extra empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

Bytes b64_line(std::string_view line) {
    const auto b = reaeq2eq3::lenient_b64(line);
    need(b.has_value(), "a line of a block's state is not base64");
    return *b;
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // The extra parentheses around the first iterator stop this from being parsed as a function
    // declaration.
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set bad(), so only a real read error throws here.
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return data;
}

// Text already at or beyond the width is returned whole, never cut.
std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string pairs_repr(const std::vector<std::pair<Bytes, Bytes>>& pairs) {
    std::string out = "[";
    for (std::size_t i = 0; i < pairs.size(); ++i)
        out += (i ? ", (" : "(") + common::repr(pairs[i].first) + ", " + common::repr(pairs[i].second) + ")";
    return out + "]";
}

// Keeps an absent value ("None") apart from one that is present and 0.
std::string ffex_repr(const std::optional<std::uint32_t>& x) { return x ? std::to_string(*x) : "None"; }

// Member 0 is "a" and member 9 is "j"; anything outside that range gives an empty string.
std::string letter(int k) { return k >= 0 && k < 10 ? std::string(1, "abcdefghij"[k]) : std::string(); }


void usage(std::ostream& out) {
    out << "usage:\n"
           "  fabf --check SESSION.zud PROJECT.rpp\n"
           "      holds every Pro-Q 3 insert of the session against the project's Pro-Q 3 blocks:\n"
           "      each state must build again from its own parts, and from the block of the same values\n"
           "  fabf --show PROJECT.rpp\n"
           "      lists the project's Pro-Q 3 blocks and the Pro Tools state each would become\n";
}

}  // namespace

// Collects the lines of each matching block up to a lone ">", then decodes only as many of them as
// the header's length asks for.
std::vector<ProjectBlock> rpp_blocks(const std::string& path, const std::vector<std::string_view>& labels) {
    const std::string text = common::utf8_lenient(read_file(path));
    const std::vector<std::string_view> lines = lines_of(text);
    std::vector<ProjectBlock> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view label = trimmed(lines[i]);
        if (!opens_block(label)) continue;
        // The label may stand anywhere in the line, and case counts.
        if (std::none_of(labels.begin(), labels.end(), [&](std::string_view l) { return label.find(l) != std::string_view::npos; }))
            continue;
        std::vector<std::string_view> body;
        std::size_t j = i + 1;
        for (; j < lines.size() && trimmed(lines[j]) != ">"; ++j) body.push_back(trimmed(lines[j]));
        need(j < lines.size(), "a block reaches the end of the project without its closing line");
        need(!body.empty(), "a block holds no line of its state");
        const Bytes head = b64_line(body[0]);
        need(head.size() >= 12, "a block's first line is shorter than its header");
        // The state's length is the word 12 bytes before the header's end, so a 16-byte header has
        // it at offset 4. Read as signed, a negative length matches no state and is refused below.
        const auto wanted = static_cast<std::int32_t>(common::le32(head, head.size() - 12));
        Bytes state;
        // Stops as soon as the length is reached, so lines of the block after the state are never
        // decoded.
        for (std::size_t k = 1; k < body.size() && static_cast<std::int64_t>(state.size()) < wanted; ++k)
            state += b64_line(body[k]);
        // Catches both a block that ends too early and a last line that carries more than the
        // header announced; nothing is trimmed to fit.
        need(static_cast<std::int64_t>(state.size()) == wanted,
             cfmt("a block's state is %zu bytes where its header says %d", state.size(), wanted));
        // The label is copied because its view points into text, which is gone once the function
        // returns.
        out.push_back({std::string(label), std::move(state)});
        // Resumes at the closing line, so the lines of the block just read are not scanned again.
        i = j;
    }
    return out;
}

std::vector<SessionInsert> session_states_raw(BytesView raw, BytesView word) {
    return addinsert::session_inserts(raw, word);
}

std::vector<SessionInsert> session_states(const std::string& path, BytesView word) {
    // The temporary holding the file's bytes lives until the call returns, so the view passed on
    // stays valid throughout.
    return session_states_raw(read_file(path), word);
}

// a[0] is the program's own name, which is why --check needs four strings and --show three. A
// Refuse or a read error is not caught here and reaches the caller.
int main(const std::vector<std::string>& a, std::ostream& out) {
    if (a.size() == 4 && a[1] == "--check") {
        const auto inserts = session_states(a[2]);
        const auto blocks = rpp_blocks(a[3]);
        out << cfmt("%zu Pro-Q 3 insert(s) in the session, %zu block(s) in the project\n", inserts.size(), blocks.size());
        // Groups the blocks by the raw bytes of their values, in project order. The pointers refer
        // into blocks, which is const and outlives them.
        std::vector<std::pair<Bytes, std::vector<const Bytes*>>> by_values;
        for (const auto& b : blocks) {
            const Bytes floats = parse_doc(b.state).floats;
            auto it = std::find_if(by_values.begin(), by_values.end(), [&](const auto& e) { return e.first == floats; });
            if (it == by_values.end()) by_values.emplace_back(floats, std::vector<const Bytes*>{&b.state});
            else it->second.push_back(&b.state);
        }
        int same = 0, other = 0, lost = 0;
        for (const auto& ins : inserts) {
            const auto [doc, tcode] = pt_doc(ins.state);
            const DocParts p = parse_doc(doc);
            // A failure here throws and ends the run with no summary, which is why the closing
            // line can print the number of inserts twice.
            need(build_doc(p) == doc && pt_state(doc, tcode) == ins.state,
                 common::repr(ins.track) + cfmt(" %d: the session's own state does not build again from its parts", ins.member));
            auto it = std::find_if(by_values.begin(), by_values.end(), [&](const auto& e) { return e.first == p.floats; });
            if (it == by_values.end()) {
                ++lost;
                out << "  " << padded(common::repr(ins.track), 18) << " " << letter(ins.member)
                    << ": no block of the project holds these values\n";
                continue;
            }
            // One matching block in the group is enough. Each candidate is framed with the
            // insert's own type code, so a mere difference of code cannot make it differ.
            bool found = false;
            for (const Bytes* c : it->second)
                found = found || pt_state(build_doc(parse_doc(*c)), tcode) == ins.state;
            if (found) {
                ++same;
                continue;
            }
            ++other;
            // Only the group's first block is shown, even when several blocks share the values and
            // none matches.
            const DocParts q = parse_doc(*it->second.front());
            out << "  " << padded(common::repr(ins.track), 18) << " " << letter(ins.member)
                << ": the values are found; built from the project it differs: name " << common::repr(p.name) << " / "
                << common::repr(q.name) << ", pairs " << pairs_repr(p.pairs) << " / " << pairs_repr(q.pairs) << ", FFEx "
                << ffex_repr(p.ffex) << " / " << ffex_repr(q.ffex) << "\n";
        }
        out << cfmt("every session state builds again from its own parts (%zu of %zu); built from the project's block: "
                    "%d byte for byte, %d differ, %d not found\n",
                    inserts.size(), inserts.size(), same, other, lost);
        // Without inserts nothing can differ or be missing, so the status is 0.
        return other || lost ? 1 : 0;
    }
    if (a.size() == 3 && a[1] == "--show") {
        for (const auto& b : rpp_blocks(a[2])) {
            const DocParts p = parse_doc(b.state);
            // The built state serves only for its size in the listing.
            const Bytes built = pt_state(build_doc(p), "FQ3p");
            out << common::cut_code_points(b.label, 90) << "\n";
            out << cfmt("   %u values, preset ", p.count) << common::repr(p.preset) << ", instance " << common::repr(p.name)
                << cfmt(", %zu pair(s) ", p.pairs.size()) << pairs_repr(p.pairs) << ", FFEx " << ffex_repr(p.ffex)
                << cfmt(" -> a Pro Tools state of %zu bytes\n", built.size());
        }
        return 0;
    }
    // A wrong number of arguments and an unknown option both end here.
    usage(out);
    return 2;
}

}  // namespace fabf
