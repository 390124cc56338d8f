#pragma once
// The state of an Avid stock plug-in insert: one "elck" chunk titled "Complete Controls State"
// holding the plug-in's controls, each a short name and a whole number or a double.
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"

namespace plugstate {

using blocks::Refuse;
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

// One insert's saved state in a session: the track's name as stored ("?" when the strip has
// no usable name), the slot from 0, and the state's run.
struct InsertState {
    Bytes track;
    int slot = 0;
    const ptxtree::Raw* run = nullptr;
};
// Every insert state of the session's strips, strips in order, slots rising.
std::vector<InsertState> inserts(const ptxtree::Tree& tree);
// The state check: --read or --check with session files; 0 when every state that parses is
// built again byte for byte, 1 when one is not, 2 on wrong arguments.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace plugstate
