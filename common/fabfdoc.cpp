/*
 * Takes apart and rebuilds a plug-in state document that begins with FFBS, and wraps it for Pro
 * Tools. parse_doc walks the bytes once, passing an offset from field to field, and fills a
 * DocParts; doc_head and build_doc write those parts back in the same order. pt_state puts a
 * 64-byte head and four zero bytes around a document, and pt_doc checks and removes them. Input
 * that does not fit is refused through need, which throws Refuse.
 */
#include "common/fabfdoc.hpp"

#include "common/text.hpp"

namespace fabfdoc {

namespace {

// The explicit lengths are required: without them the view would end at the first zero byte.
constexpr std::string_view AFTER_PRESET("\xff\xff\xff\xff\x01\x00\x00\x00", 8);
constexpr std::string_view CUSV("CuSV\x01\x00\x00\x00", 8);
constexpr std::string_view FFEX("FFEx\x01\x00\x00\x00", 8);
constexpr std::size_t STRING_LIMIT = 4096;

// The sum is 64-bit and checked first, so a large offset neither wraps nor reaches compare, which
// throws for a position past the end.
bool at(BytesView d, std::uint64_t q, std::string_view what) {
    return q + what.size() <= d.size() && d.compare(static_cast<std::size_t>(q), what.size(), what) == 0;
}

}  // namespace

// Callers build the message even when ok holds, so building it must not rely on the check passing.
void need(bool ok, const std::string& msg) {
    if (!ok) throw Refuse(msg);
}

// Returns the string and the offset just after it: a length of 5 at offset 20 gives 29. The
// longest string taken is 4095 bytes.
std::pair<Bytes, std::size_t> rstr(BytesView d, std::size_t q) {
    need(static_cast<std::uint64_t>(q) + 4 <= d.size(), "a string's length lies past the document's end");
    const std::uint32_t n = common::le32(d, q);
    need(n < STRING_LIMIT && static_cast<std::uint64_t>(q) + 4 + n <= d.size(),
         common::cfmt("a string of %u bytes runs past the document's end", n));
    return {Bytes(d.substr(q + 4, n)), q + 4 + n};
}

Bytes mkstr(BytesView b) {
    Bytes out;
    common::put_le32(out, static_cast<std::uint32_t>(b.size()));
    out += b;
    return out;
}

// Three values end at 12 + 4 x 3 = 24. The count comes from the data and the end may lie past d,
// so the caller must check it; 64 bits keep the product from wrapping.
std::optional<std::uint64_t> values_end(BytesView d) {
    if (d.size() < 12) return std::nullopt;
    return 12 + 4 * static_cast<std::uint64_t>(common::le32(d, 8));
}

DocParts parse_doc(BytesView d, BytesView code) {
    const std::uint64_t L = d.size();
    need(L >= 12 && d.substr(0, 4) == "FFBS", "the state does not begin with FFBS");
    const std::uint32_t version = common::le32(d, 4);
    need(version == 1, common::cfmt("FFBS version %u, not 1", version));
    DocParts p;
    p.count = common::le32(d, 8);
    std::uint64_t q = *values_end(d);
    // The eight bytes cover the code, taken as four bytes, and the number read next; this must
    // pass before the values are copied.
    need(q + 8 <= L && at(d, q, code),
         common::cfmt("the plug-in code after the %u values is not ", p.count) + common::repr(code));
    need(common::le32(d, static_cast<std::size_t>(q + 4)) == 3, "the number after the plug-in code is not 3");
    p.floats = Bytes(d.substr(12, static_cast<std::size_t>(q - 12)));
    auto [preset, q1] = rstr(d, static_cast<std::size_t>(q + 8));
    p.preset = std::move(preset);
    need(at(d, q1, AFTER_PRESET), "the eight bytes after the preset name are not ff ff ff ff 01 00 00 00");
    auto [name, q2] = rstr(d, q1 + 8);
    p.name = std::move(name);
    q = q2;
    // The marker, and the count of pairs after it, must both lie inside the document.
    const bool marked = q + 16 <= L && at(d, q + 4, CUSV) && common::le32(d, static_cast<std::size_t>(q)) <= 1;
    need(marked, "no CuSV section after the instance name");
    // From q: mid at 0, the marker at 4, the pair count at 12 and the pairs from 16.
    p.mid = common::le32(d, static_cast<std::size_t>(q));
    const std::uint32_t npairs = common::le32(d, static_cast<std::size_t>(q + 12));
    std::size_t r = static_cast<std::size_t>(q + 16);
    // Nothing is reserved from npairs, so a count too large for the data ends in a refusal by
    // rstr.
    for (std::uint32_t i = 0; i < npairs; ++i) {
        auto [key, r1] = rstr(d, r);
        auto [value, r2] = rstr(d, r1);
        p.pairs.emplace_back(std::move(key), std::move(value));
        r = r2;
    }
    // The last section may be absent, which leaves p.ffex unset; otherwise it is exactly the
    // 8-byte marker and a 4-byte number.
    if (r < L) {
        need(L - r == 12 && at(d, r, FFEX),
             "after the CuSV list: " + common::repr(d.substr(r, 16)) + ", not an FFEx section");
        p.ffex = common::le32(d, r + 8);
    }
    return p;
}

// count and floats are written as given, so floats must hold 4 x count bytes for parse_doc to find
// the code.
Bytes doc_head(const DocParts& p, BytesView code) {
    Bytes out = "FFBS";
    common::put_le32(out, 1);
    common::put_le32(out, p.count);
    out += p.floats;
    out += code;
    common::put_le32(out, 3);
    out += mkstr(p.preset);
    out += AFTER_PRESET;
    out += mkstr(p.name);
    common::put_le32(out, p.mid.value_or(1));
    out += CUSV;
    common::put_le32(out, static_cast<std::uint32_t>(p.pairs.size()));
    for (const auto& [k, v] : p.pairs) out += mkstr(k) + mkstr(v);
    return out;
}

// Writes the FFEx section even if ffex is unset, so a document parsed without one comes out 12
// bytes longer.
Bytes build_doc(const DocParts& p, BytesView code) {
    Bytes out = doc_head(p, code);
    out += FFEX;
    common::put_le32(out, p.ffex.value_or(0));
    return out;
}

Bytes pt_state(BytesView doc, BytesView type_code, BytesView code) {
    Bytes body = "FabF";
    body += code;
    body += type_code;
    body += "FFPs";
    body += HEAD_NAME;
    // Pads or cuts the head to 48 bytes, which with the 16 bytes of numbers puts the document at
    // offset 64.
    body.resize(48, '\0');
    body += doc;
    body += Bytes(4, '\0');
    // Counts everything after the first 12 bytes, including the fourth number: a document of 100
    // bytes gives a body of 152, an inner of 156 and a state of 168.
    const auto inner = static_cast<std::uint32_t>(body.size() + 4);  // N - 12
    Bytes out;
    common::put_le32(out, 1);
    common::put_le32(out, inner);
    common::put_be32(out, inner);
    common::put_le32(out, 0);
    return out + body;
}

std::pair<Bytes, Bytes> pt_doc(BytesView state) {
    const std::size_t L = state.size();
    // More than 68 bytes means a document of at least one byte, and keeps the reads and
    // subtractions below in range. The p matched here is the first byte of the type code returned
    // from offset 24.
    need(L > 68 && state.compare(16, 8, "FabFFQ3p") == 0 && state.compare(28, 4, "FFPs") == 0,
         "not Pro-Q 3's Pro Tools state");
    need(common::le32(state, 0) == 1 && common::le32(state, 4) == L - 12 && common::be32(state, 8) == L - 12,
         "the state's lengths are not its own");
    need(state.substr(L - 4) == BytesView("\0\0\0\0", 4), "the state does not end in four zero bytes");
    return {Bytes(state.substr(64, L - 68)), Bytes(state.substr(24, 4))};
}

}  // namespace fabfdoc
