#pragma once
// The teacher library file: for each plug-in the converter carries across by teaching, and for
// each of its Pro Tools types, the facts saved from one teacher instance (its Pro Tools state
// and REAPER chunk above all). A plain little-endian layout of length-prefixed strings; reading
// it only copies bytes. Also the developer command that lists a library and cuts the shipped
// one out of the full one.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/bytes.hpp"
#include "common/ordered_map.hpp"

namespace teachlib {

using common::Bytes;
using common::BytesView;

// The ten bytes that open every library file.
inline const Bytes MAGIC("QRVTEACH1\n", 10);

// A refusal of the library reader or writer; its sentence begins with the file's path.
using common::Refuse;
// A text of the file that is not well-formed UTF-8 (no Refuse).
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text value (UTF-8), kept apart from a byte string.
struct Text {
    std::string s;
    bool operator==(const Text&) const = default;
};
// A field's value: nothing, a whole number, a text or a byte string.
using Value = std::variant<std::monostate, std::int64_t, Text, Bytes>;
using Fields = common::OrderedMap<std::string, Value>;  // field name to value
struct Entry {
    std::string ident;    // REAPER's identification text of the plug-in
    std::string product;  // the product name
    common::OrderedMap<Bytes, Fields> types;  // type key (the Pro Tools ids) to its fields
};
using Library = common::OrderedMap<std::string, Entry>;  // signature to entry

// The library in the file's byte form: plug-ins, types and fields in ascending order.
Bytes encode(const Library& lib);
// Deep equality: the same signatures, entries, keys, names and values, whatever their order.
bool same(const Library& a, const Library& b);
// The library read from the file; Refuse on a damaged file, DecodeError on a text that is not
// UTF-8, std::system_error where it cannot be read. Never allocates past what the file holds.
Library load(const std::string& path);
// The library read from the bytes of a file; path only names it in the sentences.
Library parse(BytesView data, const std::string& path);
// Writes the library to path (the whole file at once, never a part of it).
void dump(const Library& lib, const std::string& path);

// The teachers of plug-ins whose shipped state is cut to its head, by signature.
using HeadOnly = std::function<std::pair<Bytes, Bytes>(BytesView state, BytesView chunk)>;
extern const std::map<std::string, HeadOnly> HEAD_ONLY;
// BreakTweaker's teacher cut to its 64-byte head (length words 56) and an empty chunk.
std::pair<Bytes, Bytes> bt_head_only(BytesView state, BytesView chunk);
// The name that stands for the saving user: "quorvel" repeated, cut to n characters.
std::string replacement_name(std::size_t n);
// b with "Users<sep>USER<sep>" (the name as given, lower and upper case; UTF-8 and UTF-16-LE;
// both separators) written as the replacement name of the same length.
Bytes scrub_user(const Bytes& b, const std::string& user);
// Where the user's name still stands in b, in any letter case, as UTF-8 or UTF-16-LE.
bool holds_user(BytesView b, const std::string& user);

// The developer command: --ship IN OUT SIG..., --list LIB; the exit status.
int main(const std::vector<std::string>& args, std::ostream& out);

}  // namespace teachlib
