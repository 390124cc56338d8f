#pragma once
// The output clearing step: the main output of named audio, aux or instrument tracks taken
// away, so that each plays only through its sends; its read-back and its command line.
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace clearout {

using common::Bytes;
using common::BytesView;

// Whether a part is a raw run (of exactly these bytes, when given), or a block of the type.
bool is_raw(const ptxtree::Part& p, const Bytes* data = nullptr);
bool is_blk(const ptxtree::Part& p, int ctype);
// The blocks of a strip that hold its output slots: an instrument strip itself, else its 0x261b.
std::vector<ptxtree::Block*> host_of(ptxtree::Block* strip);
// The strip of the one audio, aux or instrument track of that name.
ptxtree::Block* find_strip(const ptxtree::Tree& tree, BytesView track);
// The strip's main output taken away in place: its path reference, and the first path
// reference and the first 0x485e of its 0x4856. Raises Refuse, its sentences opened by what.
void clear_strip(ptxtree::Block* strip, const std::string& what);

// The session with those tracks' main outputs taken away, one log line a track. An empty list
// gives the bytes back as they are. Raises Refuse; raw_in is never changed.
std::pair<Bytes, std::vector<std::string>> clear_outputs(const Bytes& raw_in, const std::vector<Bytes>& tracks);
// Whether the track's main output still holds a path reference.
bool has_output(const Bytes& raw, BytesView track);

// BEFORE's strip of the track cleared by the tool, compared with AFTER's, in which Pro Tools
// cleared it: its main output's 0x260d and its 0x4856, one line each; 0 when both match.
int check(const std::string& before, const std::string& after, BytesView track);

// clearout IN OUT TRACK [TRACK ...] | --check BEFORE AFTER TRACK; the exit status.
int main(const std::vector<std::string>& argv);

}  // namespace clearout
