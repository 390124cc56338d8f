#pragma once
// Softube Tube-Tech Classic Channel's Pro Tools state from REAPER's chunk: the teacher's
// "Complete Controls State" list with its 28 values written from REAPER's 28 floats (a
// continuous control its value, a switch the position the plug-in plays for it).
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/bytes.hpp"

namespace ttcc {

using common::Bytes;
using common::BytesView;

// The plug-in's signature in the teacher library.
inline const std::string SIG = "sftbTTCC";
// The list chunk's id and title, without the title's zero padding.
inline const Bytes HEAD = "elckComplete Controls State";
// A switch's number of positions by control index; a switch not here has 2.
inline const std::map<int, int> SWITCH = {{2, 4}, {5, 10}, {7, 3}, {9, 5}, {11, 11}, {13, 5}, {19, 3}, {22, 3}};
// The plug-in's VST2 unique id ("TTCC").
inline constexpr std::int64_t VST2_UID = 1414808387;
// The opening of REAPER's VST2 form of the state.
inline const Bytes PARAMS("\xef\xbe\xad\xde\x0d\xf0\xad\xde", 8);

// One control of the list: its index, its kind ('d' continuous, 'l' a switch) and where its
// value stands in the state.
struct Entry {
    int k;
    char kind;
    std::size_t at;
    bool operator==(const Entry&) const = default;
};
// The 28 controls of a state's list; std::invalid_argument where it is not that list.
std::vector<Entry> entries(BytesView state);
// REAPER's VST3 form (129 bytes) of a VST2 chunk (120 bytes).
Bytes from_vst2(BytesView chunk);
// The 28 control values of REAPER's chunk (either form), each its float widened.
std::vector<double> values(BytesView chunk);
// The teacher's state with the 28 values of the chunk written in.
Bytes tt_state(BytesView chunk, BytesView teacher_state);
// Whether the teacher gives itself back from its own chunk, control 11's value aside.
bool teacher_ok(BytesView t_chunk, BytesView t_state);

// The scoring command over a corpus folder: ttcc CORPUS_DIR; the exit status.
int main(const std::vector<std::string>& args, std::ostream& out);

}  // namespace ttcc
