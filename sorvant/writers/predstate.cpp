/*
 * Wraps a plug-in's document in chunks with big-endian sizes and puts two little-endian words in
 * front: the number 1 and the length of the body. Both state builders take their chunk headers
 * from one helper, and the chunk reader steps over the same eight bytes before it walks from size
 * to size. The helper checks no field length, so a caller must pass twelve bytes of codes and
 * full-length fields. The type block is a separate path: a record of an unmeasured form gives no
 * bytes but a sentence, while a value that cannot be encoded throws Fault.
 */
#include "sorvant/writers/predstate.hpp"

#include <bit>
#include <cstring>

namespace predstate {

namespace {

// The type block stores each four-byte code back to front: "ABCD" becomes "DCBA".
Bytes reversed4(BytesView codes, std::size_t at) {
    Bytes b(codes.substr(at, 4));
    return Bytes(b.rbegin(), b.rend());
}

Bytes le32b(std::uint32_t v) {
    Bytes b;
    common::put_le32(b, v);
    return b;
}

std::uint8_t one_byte(int v, const char* what) {
    if (v < 0 || v > 255) throw common::Fault(std::string("a type's ") + what + " does not fit in one byte");
    return static_cast<std::uint8_t>(v);
}

std::string number_or_none(const std::optional<int>& v) { return v ? std::to_string(*v) : "None"; }

}  // namespace

std::pair<std::vector<Chunk>, std::size_t> chunks(BytesView st) {
    std::vector<Chunk> out;
    // The first eight bytes are the two little-endian words build puts ahead of the body, not a
    // chunk.
    std::size_t off = 8;
    while (off + 56 <= st.size()) {
        const std::uint32_t size = common::be32(st, off);
        // Besides marking the end, this keeps the walk moving: a size of 0 would leave off where
        // it is for ever.
        if (size < 56 || off + size > st.size()) break;
        out.push_back({off, size, Bytes(st.substr(off + 4, 4)), Bytes(st.substr(off + 20, 4)),
                       Bytes(st.substr(off + 24, 32))});
        off += size;
    }
    return {out, off};
}

// The size counts the header itself (4 + 4 + 12 + 4 + 32 = 56), so a 100-byte document needs 156
// here.
Bytes head(std::uint32_t size, BytesView ver, BytesView codes, BytesView cid, BytesView name) {
    Bytes h;
    common::put_be32(h, size);
    h.append(ver).append(codes).append(cid).append(name);
    return h;
}

Bytes build(BytesView doc, BytesView codes, const Recipe& rec) {
    const Bytes zeros32(32, '\0');
    const Bytes cid = rec.cid == PRODUCT ? Bytes(codes.substr(4, 4)) : rec.cid;
    Bytes body;
    // Only this exact header gets the two-chunk form: an empty "elck" of 56 bytes, then the "juce"
    // chunk with the document.
    if (cid == "elck" && rec.name == zeros32 && rec.ver == Bytes(4, '\0')) {
        body = head(56, rec.ver, codes, "elck", zeros32);
        body += head(static_cast<std::uint32_t>(56 + rec.pre.size() + doc.size()), rec.ver, codes, "juce", zeros32);
        body.append(rec.pre).append(doc);
    } else {
        body = head(static_cast<std::uint32_t>(56 + doc.size()), rec.ver, codes, cid, rec.name);
        body.append(doc);
    }
    if (const auto* t = std::get_if<ConstTail>(&rec.tail)) {
        body.append(t->chunk.substr(0, 8)).append(codes).append(t->chunk.size() > 20 ? t->chunk.substr(20) : "");
    } else if (const auto* z = std::get_if<ZerosTail>(&rec.tail)) {
        // The count follows the body so far: 300 bytes with an extra of -4 get 296 zeros.
        const std::int64_t n = static_cast<std::int64_t>(body.size()) + z->extra;
        if (n < 0) throw common::Fault("a zero tail of fewer than no bytes");
        body.append(static_cast<std::size_t>(n), '\0');
    }
    return le32b(1) + le32b(static_cast<std::uint32_t>(body.size())) + body;
}

Bytes list_entry(BytesView name, double value) {
    Bytes e(name);
    // At least one zero always ends the name: "d_0" gets one, "d_10" gets four.
    e.append(4 - name.size() % 4, '\0');
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8) e.push_back(static_cast<char>((bits >> shift) & 0xff));
    return e;
}

Bytes build_juce(BytesView doc, BytesView codes, const std::vector<double>& values) {
    Bytes entries;
    for (std::size_t i = 0; i < values.size(); ++i) entries += list_entry("d_" + std::to_string(i), values[i]);
    Bytes name = LIST_NAME;
    name.resize(32, '\0');
    // 60 is the 56-byte header plus the four 01 bytes ahead of the entries.
    Bytes body = head(static_cast<std::uint32_t>(60 + entries.size()), "\xff\xff\xff\xff", codes, "elck", name);
    body.append("\x01\x01\x01\x01").append(entries);
    body += head(static_cast<std::uint32_t>(56 + doc.size()), Bytes(4, '\0'), codes, "juce", Bytes(32, '\0'));
    body.append(doc);
    return le32b(1) + le32b(static_cast<std::uint32_t>(body.size())) + body;
}

std::pair<std::optional<Bytes>, std::string> type_entry(const TypeRecord& rec, BytesView codes) {
    const bool sc_ok = rec.sc && (*rec.sc == -100 || *rec.sc == 0);
    const bool g41_ok = rec.g41 && (*rec.g41 == 0 || *rec.g41 == 1);
    if (!sc_ok || !g41_ok)
        return {std::nullopt, "its sidechain or Gestalt 41 is not one measured (" + number_or_none(rec.sc) + ", " +
                                  number_or_none(rec.g41) + ")"};
    const std::pair stems{rec.stem_in, rec.stem_out};
    const bool stems_ok = stems == std::pair{0, 0} || stems == std::pair{0, 1} || stems == std::pair{1, 1};
    if (!stems_ok || !rec.name || rec.name->empty() || !rec.effect || rec.effect->empty())
        return {std::nullopt, "its stems, name or EffectID are not of the measured form"};
    if (codes.size() != 12) throw common::Fault("a type's codes are not twelve bytes");
    const char si = static_cast<char>(one_byte(rec.stem_in, "input stem")),
               so = static_cast<char>(one_byte(rec.stem_out, "output stem"));
    Bytes body("\x17\x10\x03", 3);
    body += le32b(static_cast<std::uint32_t>(rec.name->size())) + *rec.name;
    for (std::size_t at : {0u, 4u, 8u}) body += reversed4(codes, at);
    body.push_back(static_cast<char>(one_byte(rec.in, "input count")));
    body.push_back(si);
    body.push_back(static_cast<char>(one_byte(rec.out, "output count")));
    body.push_back(so);
    // Stored with 100 added, so the two accepted values -100 and 0 become 0 and 100.
    body.push_back(static_cast<char>(*rec.sc + 100));
    body.push_back('\0');
    body.push_back(static_cast<char>(*rec.g41));
    body += le32b(static_cast<std::uint32_t>(rec.effect->size())) + *rec.effect;
    body += Bytes{si, so, si, so};
    // Both counts have passed one_byte above, so neither cast can see a negative number.
    body += le32b(static_cast<std::uint32_t>(rec.in)) + le32b(static_cast<std::uint32_t>(rec.out));
    // Seven bytes here and 42 fixed ones in the body make the 49 that come on top of the name and
    // EffectID.
    return {Bytes("\x5a\x09\x00", 3) + le32b(static_cast<std::uint32_t>(body.size())) + body, ""};
}

}  // namespace predstate
