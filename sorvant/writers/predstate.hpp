#pragma once
// Pro Tools plug-in states made without a saved one: the chunk layout of a state, JUCE's frame
// of a control list and a "juce" chunk, and the plug-in type entry of a session built from a
// record of Pro Tools' plug-in list.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/bytes.hpp"

namespace predstate {

using common::Bytes;
using common::BytesView;

// The name of the list form's control-list chunk.
inline const Bytes LIST_NAME = "Complete Controls State";
// The first four bytes of a Dplug plug-in's own document.
inline const Bytes DPLUG_MAGIC("\x0b\x20\xba\x92", 4);
// Stands in a recipe's chunk id for the new plug-in's own product code.
inline const Bytes PRODUCT = "the product's own code";

// One chunk of a state: its offset, size field, version, id and name.
struct Chunk {
    std::size_t offset;
    std::uint32_t size;
    Bytes ver;   // 4 bytes
    Bytes cid;   // 4 bytes
    Bytes name;  // 32 bytes
    bool operator==(const Chunk&) const = default;
};
// The chunks of a state (without its four stored zero bytes) and where they end: the first place
// that holds fewer than 56 bytes, a size below 56 or a size past the end. Never fails.
std::pair<std::vector<Chunk>, std::size_t> chunks(BytesView st);
// The 56-byte chunk header: size big-endian, then the fields as given.
Bytes head(std::uint32_t size, BytesView ver, BytesView codes, BytesView cid, BytesView name);

// What follows the chunks of a maker's state.
struct ConstTail { Bytes chunk; };          // a whole chunk, its bytes 8 to 20 replaced by the codes
struct ZerosTail { std::int64_t extra; };   // as many zero bytes as the body, plus extra
using Tail = std::variant<std::monostate, ConstTail, ZerosTail>;
struct Recipe {
    Bytes ver;   // 4 bytes
    Bytes cid;   // 4 bytes, or PRODUCT
    Bytes name;  // 32 bytes
    Tail tail;
    Bytes pre;   // ahead of the document in JUCE's "juce" chunk
};
// A state of the document form; without the four stored zero bytes.
Bytes build(BytesView doc, BytesView codes, const Recipe& rec);

// One entry of a control list: the ASCII name, 1 to 4 zero bytes to a multiple of four, the
// value as a big-endian double.
Bytes list_entry(BytesView name, double value);
// JUCE's frame: the control list ("d_0", "d_1", ... or empty) and the "juce" chunk holding doc.
Bytes build_juce(BytesView doc, BytesView codes, const std::vector<double>& values = {});

// A record of Pro Tools' plug-in list as far as a type entry reads it.
struct TypeRecord {
    std::optional<std::string> name;
    std::optional<std::string> effect;
    int in = 0, out = 0;
    int stem_in = 0, stem_out = 0;
    std::optional<int> sc;   // -100 none, 0 a mono side-chain input
    std::optional<int> g41;
};
// The 0x1017 block of a type (the current form, 49 + name + EffectID bytes), or the sentence
// that says why the record is not of a measured form. codes: maker, product, plug-in, 12 bytes
// in reading order. A count outside 0..255 is a fault.
std::pair<std::optional<Bytes>, std::string> type_entry(const TypeRecord& rec, BytesView codes);

}  // namespace predstate
