#pragma once
// Arturia Analog Lab 4's Pro Tools state from REAPER's chunk and a teacher: the teacher's head
// and "Complete Controls State" list, REAPER's document twice in the document chunk, and the 45
// controls that follow the document set from its named fields. Refusals are
// std::invalid_argument with one sentence.
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"

namespace alab {

using common::Bytes;
using common::BytesView;

// Analog Lab 4's signature in the teacher library.
inline const std::string SIG = "ArtuAla2";
// The control list chunk's id and name.
inline const Bytes HEAD = "elckComplete Controls State";
// The controls set from the document, in the order their fields are read: (control number,
// field name).
extern const std::vector<std::pair<int, std::string>> LIST_MAP;

// What a state of this plug-in holds around its list: where the list ends, the document's
// length, what follows the document's second copy and the zero bytes that end the state.
struct Parts {
    std::size_t q = 0, n = 0;
    Bytes tail;
    std::size_t extra = 0;
};

// REAPER's document out of its chunk (n, 1, the document, n, 0, the document again).
Bytes doc_of(BytesView chunk);
Parts parts(BytesView state);
// The teacher's state around REAPER's document, the teacher's list values kept.
Bytes ala_state(BytesView chunk, BytesView teacher_state);
// The number of the document's field name.
double archive_value(BytesView doc, BytesView name);
// Control number to the offset of its 8-byte value.
std::map<int, std::size_t> list_entries(BytesView state);
// ala_state with the 45 controls of LIST_MAP set from REAPER's document.
Bytes ala_full(BytesView chunk, BytesView teacher_state);
// Whether the teacher rebuilds itself from its own chunk, the 45 values aside.
bool teacher_ok(BytesView t_chunk, BytesView t_state);

// The scoring command over a folder of pairs: alab FOLDER; prints one line, returns 0.
int main(const std::vector<std::string>& args, std::ostream& out);

}  // namespace alab
