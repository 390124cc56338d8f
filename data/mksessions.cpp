// Writes the empty template sessions, one per sample rate, and the "VERSION" file into
// the program folder. Every session is described below as a tree of blocks and runs; the
// generator lays it out, installs its offset index, writes it scrambled and reads it back.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/addtrack.hpp"
#include "sorvant/ptxtree.hpp"

namespace {

using common::Bytes;
using namespace addtrack;

// ---- the description of a session ------------------------------------------------------

struct Node {
    bool block = false;
    std::uint16_t ctype = 0;
    Bytes data;
    std::vector<Node> parts;
};

Node R(Bytes data) { return Node{false, 0, std::move(data), {}}; }
Node B(std::uint16_t ctype, std::vector<Node> parts = {}) { return Node{true, ctype, {}, std::move(parts)}; }

// Field writer for raw runs, little endian.
struct W {
    Bytes b;
    W& u8(unsigned v) { b.push_back(static_cast<char>(v)); return *this; }
    W& u16(unsigned v) { common::put_le16(b, static_cast<std::uint16_t>(v)); return *this; }
    W& u32(std::uint32_t v) { common::put_le32(b, v); return *this; }
    W& str(common::BytesView s) { u32(static_cast<std::uint32_t>(s.size())); b.append(s); return *this; }
    W& zeros(std::size_t n) { b.append(n, '\0'); return *this; }
    W& hex(std::string_view h) { b += common::unhex(h); return *this; }
    W& raw(common::BytesView s) { b.append(s); return *this; }
    operator Bytes() const { return b; }
};

// A block's bytes: 0x5a, u16 block type (one more than its depth), u32 size, u16 content type.
void emit(const Node& n, int depth, Bytes& out) {
    if (!n.block) {
        out += n.data;
        return;
    }
    std::size_t at = out.size();
    out.append(9, '\0');
    for (const auto& p : n.parts) emit(p, depth + 1, out);
    out[at] = '\x5a';
    Bytes h;
    common::put_le16(h, static_cast<std::uint16_t>(depth + 1));
    common::put_le32(h, static_cast<std::uint32_t>(out.size() - at - 7));
    common::put_le16(h, n.ctype);
    out.replace(at + 1, 8, h);
}

// ---- the empty session ------------------------------------------------------------------

constexpr unsigned XOR_VALUE = 0x3c;

Node session_info(std::uint32_t rate) {
    // 118 bytes: file type (3 WAV), bit depth, rate, ..., Pan Depth code at +109, the float
    // flag at +110 and the bit depth again at +112.
    W w;
    w.u8(3).u8(24).u32(rate).zeros(103).u8(2).u8(0).u8(0).u8(24).zeros(5);
    return B(0x1028, {R(w)});
}

Node track_list() {
    W head;
    head.u32(1).zeros(6).u32(2).u16(3).u16(4).u32(0).u32(0);  // kinds WAV and AIFF, no track
    W media;
    media.zeros(4).u32(0).u32(0);
    std::vector<Node> c251b;
    for (unsigned i = 0; i < 5; ++i) {
        W r;
        r.u8(i).zeros(10);
        c251b.push_back(B(0x251c, {R(r)}));
    }
    return B(0x2519, {R(head.b + media.b), B(0x2716, {R(W().u32(0))}), B(0x251b, std::move(c251b))});
}

Node count0(std::uint16_t ctype) { return B(ctype, {R(W().u32(0))}); }

std::vector<Node> empty_session(std::uint32_t rate) {
    std::vector<Node> tops;
    tops.push_back(session_info(rate));
    tops.push_back(count0(0x1004));
    tops.push_back(count0(0x262a));
    tops.push_back(count0(0x0f3d));
    tops.push_back(count0(0x1015));
    tops.push_back(count0(0x1054));
    tops.push_back(track_list());
    tops.push_back(B(0x2107, {R(W().zeros(13))}));
    tops.push_back(count0(0x2624));
    tops.push_back(count0(0x1058));
    return tops;
}

// ---- layout, index and proof ---------------------------------------------------------------

Block* top(const Tree& t, int ctype) { return one_top(t, ctype); }

Model empty_index(const Tree& t) {
    Model m;
    auto single = [&](unsigned ctype, Bytes value) {
        Block* b = top(t, static_cast<int>(ctype));
        m.push_back(Entry{{Step{ctype, nullptr, std::move(value)}}, {Record{1, {b}, ZERO6}}});
    };
    single(0x1015, five(1, 0));
    single(0x1054, five(1, 0));
    single(0x2519, five(1, 0));
    single(0x2624, five(1, 0));
    Block* b2519 = top(t, 0x2519);
    Block* b251b = kids(b2519, 0x251b).at(0);
    Step first{0x2519, nullptr, five(1, 0)};
    Step in251b{0x251b, b2519, five(0, 0)};
    m.push_back(Entry{{first, in251b}, {Record{1, {b251b}, ZERO6}}});
    auto c = kids(b251b, 0x251c);
    for (std::size_t i = 0; i < c.size(); ++i)
        m.push_back(Entry{{first, in251b, Step{0x251c, b251b, five(0, static_cast<std::int64_t>(i))}},
                          {Record{1, {c[i]}, ZERO6}}});
    m.push_back(Entry{{first, Step{0x2716, b2519, five(0, 0)}}, {Record{1, {kids(b2519, 0x2716).at(0)}, ZERO6}}});
    return m;
}

Bytes build(std::uint32_t rate) {
    Bytes plain;
    plain += '\x03';
    plain += ptxtree::BITCODE;
    plain += '\0';
    plain += '\x05';
    plain += static_cast<char>(XOR_VALUE);
    std::size_t head = plain.size();
    plain += common::unhex("5a 0100 04000000 00000000");
    for (const auto& n : empty_session(rate)) emit(n, 0, plain);
    std::size_t last = plain.size();
    emit(B(0x0002, {R(W().u32(0))}), 0, plain);
    common::set_le32(plain, head + 7, static_cast<std::uint32_t>(last));

    Tree t(plain);
    if (!t.tail_ptr || !t.index) throw common::Fault("the laid-out session has no usable index");
    index_install(t, empty_index(t));
    return t.to_file_bytes();
}

void prove(const std::string& name, const Bytes& raw) {
    Tree t(ptxtree::unscramble(raw));
    auto fail = [&](const std::string& why) { throw common::Fault(name + ": " + why); };
    if (t.index_error) fail("index not usable: " + *t.index_error);
    if (!t.rejected.empty()) fail("a run holds a rejected block candidate");
    t.coverage();
    ptxtree::Findings f;
    if (t.to_file_bytes(&f) != raw) fail("does not round-trip byte for byte");
    if (!f.empty()) fail("size findings on a fresh write");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mksessions OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::pair<std::uint32_t, const char*> templates[] = {
        {44100, "sorvant_empty_44100_24.zud"},   {48000, "sorvant_empty_48k24.zud"},
        {88200, "sorvant_empty_88200_24.zud"},   {96000, "sorvant_empty_96000_24.zud"},
        {176400, "sorvant_empty_176400_24.zud"}, {192000, "sorvant_empty_192000_24.zud"},
    };
    try {
        std::filesystem::create_directories(dir);
        for (const auto& [rate, name] : templates) {
            Bytes raw = build(rate);
            prove(name, raw);
            common::write_file_atomic((dir / name).string(), raw);
        }
        common::write_file_atomic((dir / "VERSION").string(), "0.1\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mksessions: %s\n", e.what());
        return 1;
    }
    return 0;
}
