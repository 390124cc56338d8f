#pragma once
// The developer's template track adder `addtrack2`: one empty mono audio track, built from
// the stored template, appended to a real session of audio, instrument, aux and master tracks
// with alternate playlists and groups; the session lists it joins, the offset index, and the
// command line that reads the result back and prints a manifest.
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks.hpp"
#include "container/blocks_session.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/tracks/addtrack2.hpp"
#include "sorvant/session/tool_frame.hpp"

namespace addtrack2_tool {

using common::Bytes;
using common::BytesView;

// What one track step made; filled only when the whole step passed.
struct Log : tool_frame::TrackLog {
    std::optional<blocks::MonoInput> old_path;
    std::string own;
    bool small = false;
    std::vector<Bytes> folder;
    addtrack2::RealValues V;
    std::vector<std::pair<unsigned, int>> kinds;  // kind, IN's tracks of it, in the order 0, 7, 2, 5
};

// The mono input path of the new track and, in a session of audio tracks only, the last
// track's: there the one after the last track's (wrapping), elsewhere the first.
std::pair<blocks::MonoInput, std::optional<blocks::MonoInput>> choose_input(const addtrack2::Real& S, bool small);

// Puts the record of blk, the sibling at place at, among the records of an index entry that
// lists siblings one record each in order; refuses when they are not so listed.
void insert_record(std::vector<blocks::Record>& rr, const std::vector<ptxtree::Block*>& siblings, std::size_t at,
                   ptxtree::Block* blk, const std::string& what);

// Appends the track to IN's tree in place; raises Refuse, after which the tree is half
// edited and must be dropped.
void add_track(ptxtree::Tree& tree, BytesView plain, BytesView raw_in, BytesView new_name, Log& log);

// addtrack2 IN.zud OUT.zud NAME [--manifest FILE]
int main(const std::vector<std::string>& argv, std::ostream& out = std::cout);

}  // namespace addtrack2_tool
