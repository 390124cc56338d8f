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
#include "sorvant/plugins/identity/ptcache.hpp"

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
struct ConstTail {  // a whole chunk, its bytes 8 to 20 replaced by the codes
    Bytes chunk;
    bool operator==(const ConstTail&) const = default;
};
struct ZerosTail {  // as many zero bytes as the body, plus extra
    std::int64_t extra;
    bool operator==(const ZerosTail&) const = default;
};
using Tail = std::variant<std::monostate, ConstTail, ZerosTail>;
struct Recipe {
    Bytes ver;   // 4 bytes
    Bytes cid;   // 4 bytes, or PRODUCT
    Bytes name;  // 32 bytes
    Tail tail;
    Bytes pre;         // ahead of the document in JUCE's "juce" chunk
    std::string rule;  // "type" or "product": which codes the state holds; empty where not read
    bool operator==(const Recipe&) const = default;
};
// A state of the document form; without the four stored zero bytes. A zero run below no bytes
// is a fault.
Bytes build(BytesView doc, BytesView codes, const Recipe& rec);

// Whether a VST3 component of dplug's form is lifted as such: off where SORVANT_DPLUGVST3 is "0"
// when the program starts.
bool dplug_vst3();
// dplug's frame: version 0, chunk id "Dplu", no name, no tail.
inline const Recipe DPLUG_RECIPE{Bytes(4, '\0'), "Dplu", Bytes(32, '\0'), {}, {}, "type"};

// A plug-in's own document found in REAPER's saved chunk, with the name of its container; or no
// document and the sentence saying why the chunk was refused.
struct Lifted {
    std::optional<Bytes> doc;
    std::string how;  // the container name, or why
};
Lifted lift(BytesView chunk, bool vst3, bool dplug = dplug_vst3());
// REAPER's VST3 chunk as (component, controller), where it has exactly that layout.
std::optional<std::pair<Bytes, Bytes>> vst3_pair(BytesView chunk);

// The recipe (its first five fields) that a state of the document form follows, or none.
std::optional<Recipe> recipe_of(BytesView st);
// The twelve codes a type entry names, in the state's order, or none.
std::optional<Bytes> type_codes(const Bytes* te);
// One plug-in's teacher states: (state less its four stored zero bytes, its type entry or none).
using StatePairs = std::vector<std::pair<Bytes, std::optional<Bytes>>>;
using TeacherStates = std::vector<std::pair<std::string, StatePairs>>;  // by signature, in order
// Each maker's recipe where enough of its plug-ins were read and all agree, and for every other
// maker read the sentence saying why it has none.
struct MakerRecipes {
    std::map<std::string, Recipe> out;
    std::map<std::string, std::string> why;
};
MakerRecipes recipes(const TeacherStates& states, bool mixed = false, std::size_t least = 2);

// One entry of a control list: the ASCII name, 1 to 4 zero bytes to a multiple of four, the
// value as a big-endian double.
Bytes list_entry(BytesView name, double value);
// JUCE's frame: the control list ("d_0", "d_1", ... or empty) and the "juce" chunk holding doc.
Bytes build_juce(BytesView doc, BytesView codes, const std::vector<double>& values = {});
// The values a JUCE document's control list mirrors under the rule mode ("program": every number
// of its current program element), each held as its 32-bit float; or none and why.
std::pair<std::optional<std::vector<double>>, std::string> juce_list_values(const Bytes* doc, const std::string& mode);

// The list-and-document frame of a maker: the document chunk's id (or PRODUCT), its name, and
// how its data is made from REAPER's chunk: base "doc" (the lifted document) or "pair" (the VST3
// component and controller, each after its length), then the trailer.
struct ListdocRecipe {
    Bytes cid;
    Bytes name;  // 32 bytes
    std::string base;
    Bytes trailer;
    bool operator==(const ListdocRecipe&) const = default;
};
// The document chunk's data in that form, or none where the chunk is not of that base.
std::optional<Bytes> listdoc_data(const std::string& base, BytesView trailer, BytesView chunk, const Bytes* doc);
// The state of an empty control list and a document chunk holding data.
Bytes build_listdoc(BytesView data, BytesView codes, BytesView cid, BytesView name);
// The list-and-document recipe one saved state follows, read against REAPER's chunk of it.
std::optional<ListdocRecipe> listdoc_recipe_of(BytesView st, BytesView chunk, const Bytes* doc, BytesView product);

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
// The record of Pro Tools' plug-in list as a type entry reads it.
TypeRecord type_record(const ptcache::TypeRec& r);
// Codes written as text of Latin-1 characters (UTF-8), one byte per character; a character past
// U+00FF is a fault.
Bytes code_bytes(std::string_view text);

}  // namespace predstate
