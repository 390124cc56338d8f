// Antares' XML-state rule.
#include "sorvant/plugins/makers/avox.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/text.hpp"
#include "sorvant/plugins/makers/avoxmap.hpp"
#include "sorvant/plugins/revpredict.hpp"

namespace avox {

namespace {

[[noreturn]] void bad(const std::string& why) { throw std::invalid_argument(why); }

const BytesView XML_OPEN = "<?xml";
const BytesView XML_CLOSE = "</SessionChunkData>";
const BytesView PAR_OPEN = "<PARAM id=\"";
const BytesView PAR_MID = "\" value=\"";
const BytesView PAR_CLOSE = "\"/>";
// Matches an element whose id is empty; the closing space stands for the start of the next
// attribute.
const BytesView EMPTY_ID = "<PARAM id=\"\" ";
constexpr std::size_t XML_AT = 128;
constexpr std::size_t LEN_AT = 64;

// One <PARAM id="..." value="..."/> element: where it stands, its id and its value.
struct Param {
    // end is one past the closing "/>". id and value are views into the document, so its bytes
    // must outlive every Param.
    std::size_t start, end;
    BytesView id, value;
};

// The element that begins at at, if one does.
std::optional<Param> param_at(BytesView doc, std::size_t at) {
    // The caller has already found PAR_OPEN at this place; it is not checked again here.
    std::size_t p = at + PAR_OPEN.size();
    const std::size_t id_end = doc.find('"', p);
    // PAR_MID begins with the quote that closes the id, so the comparison starts at that quote and
    // not after it. Any other spelling, such as two spaces before value, is no element.
    if (id_end == BytesView::npos || doc.substr(id_end, PAR_MID.size()) != PAR_MID) return std::nullopt;
    const std::size_t v_from = id_end + PAR_MID.size();
    const std::size_t v_end = doc.find('"', v_from);
    if (v_end == BytesView::npos || doc.substr(v_end, PAR_CLOSE.size()) != PAR_CLOSE) return std::nullopt;
    return Param{at, v_end + PAR_CLOSE.size(), doc.substr(p, id_end - p), doc.substr(v_from, v_end - v_from)};
}

// Every element, left to right, without overlap.
std::vector<Param> params(BytesView doc) {
    std::vector<Param> got;
    std::size_t from = 0;
    for (std::size_t at; (at = doc.find(PAR_OPEN, from)) != BytesView::npos;) {
        if (auto p = param_at(doc, at)) {
            got.push_back(*p);
            from = p->end;
        } else {
            // Moving on by a single byte lets a well-formed element that starts inside the failed
            // one still be found.
            from = at + 1;
        }
    }
    return got;
}

// The id as a quoted literal, each byte one Latin-1 character, unprintable ones escaped.
std::string quoted(BytesView id) {
    const bool single = id.find('\'') != BytesView::npos, dbl = id.find('"') != BytesView::npos;
    // Double quotes are used only for an id that holds a single quote and no double one. Ids from
    // param_at end at the first double quote, so they never hold one.
    const char q = single && !dbl ? '"' : '\'';
    std::string out(1, q);
    for (const char ch : id) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == static_cast<unsigned char>(q)) out += std::string("\\") + ch;
        else if (c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad) out += common::cfmt("\\x%02x", c);
        else if (c < 0x80) out += ch;
        else {
            // Bytes from 0xa1 up, 0xad aside, become two bytes of UTF-8: 0xe9 gives 0xc0 | 3 =
            // 0xc3 and 0x80 | 0x29 = 0xa9.
            out += static_cast<char>(0xc0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out + q;
}

}  // namespace

// IDMAP is an inline variable defined earlier in this unit, so it is built before this set is
// filled from it.
const std::set<std::string> SIGS = [] {
    std::set<std::string> s;
    for (const auto& [sig, m] : avoxmap::IDMAP) s.insert(sig);
    return s;
}();

std::pair<std::size_t, std::size_t> xml_of(BytesView b) {
    const std::size_t start = b.find(XML_OPEN);
    // A missing opening passes its npos on, so one check below covers both tags. The search starts
    // at the opening, which skips a closing tag that stands before it.
    const std::size_t close = start == BytesView::npos ? start : b.find(XML_CLOSE, start);
    if (close == BytesView::npos) bad("no <?xml ... </SessionChunkData> document");
    return {start, close + XML_CLOSE.size()};
}

Bytes avox_state(BytesView chunk, BytesView teacher_state, const std::string& sig) {
    const auto table = avoxmap::IDMAP.find(sig);
    if (table == avoxmap::IDMAP.end()) bad("no id table for " + sig);
    const auto [r_start, r_end] = xml_of(chunk);
    const auto [t_start, t_end] = xml_of(teacher_state);
    const BytesView doc = chunk.substr(r_start, r_end - r_start);
    const std::vector<Param> found = params(doc);
    if (found.empty()) bad("REAPER's document holds no <PARAM>");
    // The teacher's document decides whether controls that map to an empty id are written or
    // dropped.
    const bool keep_empty = teacher_state.substr(t_start, t_end - t_start).find(EMPTY_ID) != BytesView::npos;
    std::vector<std::pair<std::string, BytesView>> list;
    for (const Param& p : found) {
        const auto it = table->second.find(std::string(p.id));
        if (it == table->second.end())
            bad("REAPER's document names a control the table does not hold: " + quoted(p.id));
        if (!it->second.empty() || keep_empty) list.emplace_back(it->second, p.value);
    }
    // Byte order of the ids; std::string compares its chars as unsigned.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Text before the first element and after the last comes through as it is. Whatever stood
    // between elements, line breaks or elements of another spelling, is dropped, since the sorted
    // elements are joined directly.
    Bytes body(doc.substr(0, found.front().start));
    for (const auto& [id, value] : list) body += Bytes(PAR_OPEN) + id + Bytes(PAR_MID) + Bytes(value) + Bytes(PAR_CLOSE);
    body += doc.substr(found.back().end);

    if (t_start != XML_AT || teacher_state.size() < LEN_AT + 4 ||
        common::be32(teacher_state, LEN_AT) != t_end - t_start + 65)
        bad("the teacher's state is not the form measured (its XML at 128, its length + 65 at 64)");
    const BytesView head = teacher_state.substr(0, t_start), tail = teacher_state.substr(t_end);
    // olds and news go together by index: the document's length, then the whole state's. Head and
    // tail are passed separately, so the new document is never searched for length words.
    const std::vector<std::uint64_t> olds = {t_end - t_start, teacher_state.size()};
    const std::vector<std::uint64_t> news = {body.size(), head.size() + body.size() + tail.size()};
    Bytes out = revpredict::relength(head, 0, olds, news) + body + revpredict::relength(tail, 0, olds, news);
    const std::uint32_t word = static_cast<std::uint32_t>(body.size() + 65);
    // Big-endian, written last so that it stands whatever relength did at 64; the document's
    // length + 65 is not among olds. A body of 300 bytes gives 365, stored as 00 00 01 6d.
    for (int k = 0; k < 4; ++k) out[LEN_AT + k] = static_cast<char>(word >> (8 * (3 - k)) & 0xff);
    return out;
}

}  // namespace avox
