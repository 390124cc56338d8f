#pragma once
// The developer's single-track adder `addtrack`: one empty mono audio track appended to a
// small session by copying the session's own last track and rewriting what makes a track
// distinct (name, ids, GUIDs, counters, channel, input path, numbers), with the offset index
// brought in step; its command line reads the result back and prints a manifest.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "container/blocks_session.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/tool_frame.hpp"

namespace addtrack_tool {

using common::Bytes;
using common::BytesView;

// What one edit made; filled only when the whole edit passed.
struct Log : tool_frame::TrackLog {
    blocks::MonoInput old_path;
    Bytes pattern;  // the name of IN's last track, whose blocks were copied
};

// Appends the track to IN's tree in place; raises Refuse, after which the tree is half
// edited and must be dropped.
void add_track(ptxtree::Tree& tree, BytesView plain, BytesView raw_in, BytesView new_name, Log& log);

// addtrack IN.zud OUT.zud NAME [--manifest FILE]
int main(const std::vector<std::string>& argv, std::ostream& out = std::cout);

}  // namespace addtrack_tool
