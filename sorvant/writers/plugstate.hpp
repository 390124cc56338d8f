#pragma once
// The state of an Avid stock plug-in insert: one "elck" chunk titled "Complete Controls State"
// holding the plug-in's controls, each a short name and a whole number or a double.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/bytes.hpp"
#include "container/addtrack.hpp"

namespace plugstate {

using addtrack::Refuse;
using common::Bytes;
using common::BytesView;

inline const Bytes TITLE = "Complete Controls State";
inline const Bytes FLAGS("\x01\x01\x01\x01", 4);

// A control's value: a whole number for an "l_" name, a double for a "d_" name.
using Value = std::variant<std::int32_t, double>;
using Entries = std::vector<std::pair<std::string, Value>>;

struct State {
    Bytes ids;  // maker, product and plug-in codes, 12 bytes
    Entries entries;
    Bytes flags;  // 4 bytes
};
// Reads a stock state; refuses every other form with one sentence.
State parse(BytesView d);
// The state's bytes. A "d_" name that raw_doubles holds gets those 8 bytes as they stand.
Bytes build(BytesView ids, const Entries& entries, BytesView flags = FLAGS,
            const std::map<std::string, Bytes>& raw_doubles = {});
// Where each entry's value lies in a state that parse accepts: (name, offset), in order.
std::vector<std::pair<std::string, std::size_t>> offsets(BytesView d);

// A byte string as a literal: b'...' with printable ASCII kept, \\xNN for the rest.
std::string repr_bytes(BytesView b);

}  // namespace plugstate
