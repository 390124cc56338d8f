#pragma once
// Line 6's plug-ins without a teacher: Helix Native's Pro Tools state (a fixed control list
// with the codes and one value written in, then Helix's chunk run from REAPER's VST3
// component in an "HXMC" chunk), the state of Line 6's other plug-ins (an empty list for Pro
// Tools to fill, then the chunk run), and the check of the Helix rule on a corpus folder.
// Refusals are returned as a reason, never raised.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/bytes.hpp"

namespace helixnat {

using common::Bytes;
using common::BytesView;

inline const std::string SIG = "Lin6Helx";
inline const std::string LINE6_MAKER = "Lin6";
inline const Bytes LIST_NAME = "Complete Controls State";
inline const Bytes CODES_MARK(12, 'C');
inline const Bytes D35_MARK(8, 'D');
// The 592-byte control list chunk of Helix Native, with the two marks in place.
extern const Bytes LIST_CHUNK;
// The value written for the control Helix names "(unused)": 0.35 as a single widened.
inline const Bytes D35_PREDICTED("\x3f\xd6\x66\x66\x20\x00\x00\x00", 8);
// The two controller states Helix Native's VST3 chunk is read with.
inline const std::vector<Bytes> AFTER = {Bytes(8, '\0'), Bytes("\x01\x00\xff\x00\x5a\x01\x00\x2b", 8)};
// The Line 6 plug-ins taken with a stereo output on a one-channel track.
inline const std::vector<std::string> LINE6_STEREO_OUT = {"Lin66HLD", "Lin66HLM", "Lin66HLT"};

// A state, or none and why not; with the state, the chunk run's version text (run_of, state)
// or the chunk id written (line6_state).
struct Built {
    std::optional<Bytes> state;
    std::string text;
};

// The chunk run of REAPER's VST3 chunk of Helix Native and its version.
Built run_of(BytesView chunk);
// Helix Native's Pro Tools state from REAPER's VST3 chunk and the plug-in's 12 codes.
Built state(BytesView chunk, BytesView codes, BytesView d35 = D35_PREDICTED);
// Another Line 6 plug-in's Pro Tools state from REAPER's VST3 chunk and its 12 codes.
Built line6_state(BytesView chunk, BytesView codes);

// The Helix rule on a folder of pairs: the block files read, those rebuilt to the byte, and
// the names of the others, in path order.
struct Checked {
    long pairs = 0, exact = 0;
    std::vector<std::string> differing;
};
Checked check(const std::string& corpus);
// The check as a command: helix FOLDER; prints one line (and the differing files), returns 0.
int main(const std::vector<std::string>& args, std::ostream& out);

}  // namespace helixnat
