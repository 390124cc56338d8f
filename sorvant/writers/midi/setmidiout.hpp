#pragma once
// The MIDI outputs of a session: entries of the MIDI destination list (0x2004), the instrument
// output writer (each named instrument track plays its own instrument), the MIDI route writer
// (a track plays the instrument of another track), the check of a session's destinations and
// the setmidiout tool.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace setmidiout {

using common::Bytes;
using common::BytesView;

// Where an instrument strip's raw runs, joined, hold the 16-byte id its destinations name.
inline constexpr std::size_t ID_AT = 135;
// A place is one byte of a track's 0x2036 run.
inline constexpr unsigned MAX_PLACE = 255;

// A new destination entry (0x2005) named `name`, with its object number and the 16-byte id of
// the track that holds it; it belongs to no tree.
std::unique_ptr<ptxtree::Block> entry(BytesView name, unsigned objnum, BytesView track_id);
// The 16-byte id of an instrument strip (0x2621).
Bytes track_id(const ptxtree::Block* strip);
// The strip's MIDI record run (0x2611 > 0x2036, its first part), the strip's own; refuses when
// the strip holds none.
ptxtree::Raw* run2036(ptxtree::Block* strip, const std::string& what);

using Log = std::vector<std::string>;
// Each (instrument track, instrument name) given an entry "NAME MIDI In K" of its own and its
// MIDI output pointed at it; the new session file and one log line per pair.
std::pair<Bytes, Log> set_outputs(BytesView raw_in, const std::vector<std::pair<Bytes, std::string>>& pairs);
// Each (sending track, instrument track) given a route entry that shares the instrument's own
// and its MIDI output pointed at it.
std::pair<Bytes, Log> set_routes(BytesView raw_in, const std::vector<std::pair<Bytes, Bytes>>& pairs);

// Prints one line per destination of the session file and a summary; whether every entry is
// rebuilt whole and pointed to by the instrument track that holds it.
bool check(const std::string& path);

// The setmidiout tool: argv with the program's name first; the exit status.
int main(const std::vector<std::string>& argv);

}  // namespace setmidiout
