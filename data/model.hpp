#pragma once
// What the data generators share: a small description language for session blocks and
// runs, and the facts that the empty sessions and the track templates must agree on.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/digest.hpp"

namespace model {

using common::Bytes;
using common::BytesView;

// ---- blocks and runs -------------------------------------------------------------------------

// A block (content type, block type, parts) or a raw run (bytes).
struct Node {
    bool block = false;
    std::uint16_t ctype = 0;
    std::uint16_t btype = 1;
    Bytes data;
    std::vector<Node> parts;
};

inline Node R(Bytes data) { return Node{false, 0, 0, std::move(data), {}}; }
inline Node B(std::uint16_t ctype, std::uint16_t btype, std::vector<Node> parts = {}) {
    return Node{true, ctype, btype, {}, std::move(parts)};
}

// Field writer for raw runs, little endian.
struct W {
    Bytes b;
    W& u8(unsigned v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    W& u16(unsigned v) {
        common::put_le16(b, static_cast<std::uint16_t>(v));
        return *this;
    }
    W& u32(std::uint32_t v) {
        common::put_le32(b, v);
        return *this;
    }
    W& str(BytesView s) {
        u32(static_cast<std::uint32_t>(s.size()));
        b.append(s);
        return *this;
    }
    W& list(const std::vector<Bytes>& parts) {
        u32(static_cast<std::uint32_t>(parts.size()));
        for (const auto& p : parts) str(p);
        return *this;
    }
    W& zeros(std::size_t n) {
        b.append(n, '\0');
        return *this;
    }
    W& fill(std::size_t n, unsigned char v) {
        b.append(n, static_cast<char>(v));
        return *this;
    }
    W& hex(std::string_view h) {
        b += common::unhex(h);
        return *this;
    }
    W& raw(BytesView s) {
        b.append(s);
        return *this;
    }
    operator Bytes() const { return b; }
};

// The unscrambled bytes of a node: 0x5a, u16 block type, u32 size, u16 content type, body.
inline void emit(const Node& n, Bytes& out) {
    if (!n.block) {
        out += n.data;
        return;
    }
    std::size_t at = out.size();
    out.append(9, '\0');
    for (const auto& p : n.parts) emit(p, out);
    Bytes h("\x5a", 1);
    common::put_le16(h, n.btype);
    common::put_le32(h, static_cast<std::uint32_t>(out.size() - at - 7));
    common::put_le16(h, n.ctype);
    out.replace(at, 9, h);
}
inline Bytes emit(const Node& n) {
    Bytes out;
    emit(n, out);
    return out;
}
inline int count_blocks(const Node& n) {
    if (!n.block) return 0;
    int c = 1;
    for (const auto& p : n.parts) c += count_blocks(p);
    return c;
}

// Every run must be free of a 0x5a that would read as a block header (a block type below
// 0x100 after it); the container would split the run there.
inline void check_runs(const Node& n, const std::string& where) {
    if (!n.block) {
        const Bytes& d = n.data;
        for (std::size_t p = d.find('\x5a'); p != Bytes::npos; p = d.find('\x5a', p + 1))
            if (p + 2 >= d.size() || d[p + 2] == 0)
                throw std::runtime_error(where + ": a run holds a 0x5a that could read as a block marker");
        return;
    }
    for (const auto& p : n.parts) check_runs(p, where);
}

// ---- invented but fixed values --------------------------------------------------------------

// A 12-byte id: u32 0x2a, u32 A, u32 B.
inline Bytes id12(std::uint32_t a, std::uint32_t b) { return W().u32(0x2a).u32(a).u32(b); }

// Ten version-4 GUIDs drawn from SHA-256 of a label, none holding 0x5a.
inline std::vector<Bytes> guids_of(const std::string& label) {
    std::vector<Bytes> out;
    for (std::uint32_t k = 0; out.size() < 10; ++k) {
        Bytes g = common::sha256(label + std::to_string(k)).substr(0, 16);
        g[7] = static_cast<char>((static_cast<unsigned char>(g[7]) & 0x0f) | 0x40);
        g[8] = static_cast<char>((static_cast<unsigned char>(g[8]) & 0x3f) | 0x80);
        if (g.find('\x5a') == Bytes::npos) out.push_back(g);
    }
    return out;
}

// ---- facts shared by the sessions and the templates -------------------------------------------

// The output path of the template strips (and of the aux and master strips).
inline const Bytes OUT_NAME = "1- / 1-2(2)";
inline const Bytes OUT_ID = common::unhex("2a000000 04280000 1eb51383");
inline constexpr unsigned OUT_PLACE = 37;

// The clock half of the I/O path ids and the counter half's family.
inline constexpr std::uint32_t PATH_A = 0x2804;
inline constexpr std::uint32_t PATH_B = 0x8313b500;

// An I/O path of the setup: kind 0 input, 1 output, 2 bus; format 0 mono, 1 stereo.
struct Path {
    unsigned kind;
    unsigned fmt;
    Bytes name;
    std::vector<unsigned> ch;
    int parent;     // place of the path this one is a sub-path of, -1 for none
    Bytes id;
    unsigned chan;  // an input's channel on the interface (the record's last u16)
};

// The I/O setup of the empty sessions, in place order. The mono inputs stand at the places
// of their channels, so the input byte of a strip reads the same as a place or a channel.
inline std::vector<Path> io_paths() {
    std::vector<Path> out;
    std::uint32_t next = 1;
    auto id = [&]() {
        for (;;) {
            std::uint32_t b = PATH_B | next++;
            Bytes v = id12(PATH_A, b);
            if (v.find('\x5a') == Bytes::npos && v != OUT_ID) return v;
        }
    };
    for (unsigned k = 0; k < 8; ++k) out.push_back({0, 0, "In " + std::to_string(k + 1), {k}, -1, id(), k});
    for (unsigned k = 0; k < 4; ++k)
        out.push_back({0, 1, "In " + std::to_string(2 * k + 1) + "-" + std::to_string(2 * k + 2), {2 * k, 2 * k + 1}, -1, id(),
                       2 * k});
    // The 13 stereo buses; Bus 1-2 and Bus 23-24 have their one-channel halves after them.
    for (unsigned k = 0; k < 13; ++k) {
        unsigned l = 2 * k, r = 2 * k + 1;
        int place = static_cast<int>(out.size());
        out.push_back({2, 1, "Bus " + std::to_string(l + 1) + "-" + std::to_string(r + 1), {l, r}, -1, id(), 0});
        if (k == 0 || k == 11) {
            out.push_back({2, 0, "Bus " + std::to_string(l + 1), {l}, place, id(), 0});
            out.push_back({2, 0, "Bus " + std::to_string(r + 1), {r}, place, id(), 0});
        }
    }
    for (unsigned k = 0; k < 8; ++k) out.push_back({1, 0, "Out " + std::to_string(k + 1), {k}, -1, id(), 0});
    out.push_back({1, 1, OUT_NAME, {0, 1}, -1, OUT_ID, 0});
    if (out.size() != OUT_PLACE + 1) throw std::logic_error("the output path is not at its place");
    return out;
}

// The folder of the computer the templates were saved on, drive first.
inline const std::vector<Bytes> TEMPLATE_FOLDER = {"e:\\", "Sorvant", "Templates"};

}  // namespace model
