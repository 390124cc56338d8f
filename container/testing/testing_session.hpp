#pragma once
// Small plain sessions built in code, for the container and toolkit tests.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace testing_session {

using common::Bytes;
using ptxtree::BITCODE;
using ptxtree::HEADER_LEN;

// The sentence the call refuses with; "(no refusal)" when it does not.
inline std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const common::Refuse& r) {
        return r.what();
    }
    return "(no refusal)";
}

inline Bytes header(int xor_type = 0x05, int xor_value = 0x3c, int endian = 0) {
    Bytes h("\x03", 1);
    h += BITCODE;
    h += static_cast<char>(endian);
    h += static_cast<char>(xor_type);
    h += static_cast<char>(xor_value);
    return h;
}

inline Bytes le16b(unsigned v) { return Bytes{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
inline Bytes le32b(std::uint32_t v) {
    Bytes b;
    common::put_le32(b, v);
    return b;
}
inline Bytes be32b(std::uint32_t v) {
    Bytes b;
    common::put_be32(b, v);
    return b;
}

// One block: 5a, block type, size, content type, body.
inline Bytes blk(unsigned ctype, const Bytes& body, unsigned btype = 1) {
    return "\x5a" + le16b(btype) + le32b(static_cast<std::uint32_t>(body.size() + 2)) + le16b(ctype) + body;
}

// The head block: size 4, its bytes the place of the last top-level block.
inline Bytes head_block(std::uint32_t last) { return "\x5a" + le16b(1) + le32b(4) + le32b(last); }

// A plain session: header, the head block with the tail pointer, the blocks, the index.
inline Bytes session(const std::vector<Bytes>& blocks, const Bytes& index_body = Bytes(4, '\0'), int xor_type = 0x05) {
    Bytes body;
    for (const auto& b : blocks) body += b;
    std::uint32_t last = static_cast<std::uint32_t>(HEADER_LEN + 11 + body.size());
    return header(xor_type) + head_block(last) + body + blk(0x0002, index_body);
}

// An index body: entries of (steps of (ctype, parent)), records of offsets.
struct IdxEntry {
    std::vector<std::pair<unsigned, std::uint32_t>> steps;
    std::vector<std::vector<std::uint32_t>> records;
};
inline Bytes index_of(const std::vector<IdxEntry>& entries) {
    Bytes b = le32b(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        b += le32b(static_cast<std::uint32_t>(e.steps.size()));
        for (auto [ct, parent] : e.steps) b += le16b(ct) + le32b(parent) + Bytes(5, '\0');
        b += le32b(static_cast<std::uint32_t>(e.records.size()));
        for (const auto& r : e.records) {
            b += Bytes(1, '\x01') + le16b(static_cast<unsigned>(4 * r.size())) + le16b(static_cast<unsigned>(r.size()));
            for (auto o : r) b += le32b(o);
            b += Bytes(6, '\0');
        }
    }
    return b;
}


}  // namespace testing_session
