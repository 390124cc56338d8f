#pragma once
// The developer's single-clip importer `addclip`: one mono WAV file and its whole-file clip
// entered into a session that holds no audio yet, the clip placed on a mono audio track; the
// read-back of the written session and the command line that prints a manifest.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/writers/clips/addclip.hpp"
#include "sorvant/session/tool_frame.hpp"

namespace addclip_tool {

using common::Bytes;
using common::BytesView;

// What one import made; filled only when the whole edit passed.
struct Log {
    tool_frame::Added added;
    std::vector<std::string> changed;
    addclip::Invented v;
    Bytes clip_name;
    int nb = 0;
    int blocks_added = 0;
};

// Enters the file and places its clip on the track in IN's tree in place; raises Refuse,
// after which the tree is half edited and must be dropped.
void add_clip(ptxtree::Tree& tree, BytesView plain, BytesView raw_in, const addclip::Wav& wav, BytesView track,
              std::int64_t pos, Log& log);

// Whether the written session, read afresh, holds the one file, the one clip and that clip
// alone on the track at pos. A structure it cannot read raises Refuse, std::out_of_range or
// common::Fault.
bool check_again(const ptxtree::Tree& tree2, BytesView plain2, const addclip::Wav& wav, BytesView track, std::int64_t pos,
                 const Log& log);

// addclip IN.zud OUT.zud AUDIO.wav TRACK POSITION [--manifest FILE]
int main(const std::vector<std::string>& argv, std::ostream& out = std::cout);

}  // namespace addclip_tool
