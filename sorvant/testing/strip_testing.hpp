#pragma once
// What the tests of the strip and automation writers share: sessions of named audio tracks,
// a run of a developer command with what it prints, edits of a session and of one strip's runs.
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/tracks_testing.hpp"
#include "sorvant/session/tracktable.hpp"

namespace strip_testing {

using common::Bytes;

// The empty 48 kHz session with these audio tracks (name, width) added.
inline Bytes session_of(const std::vector<std::pair<std::string, int>>& tracks) {
    std::vector<std::pair<Bytes, int>> specs;
    for (const auto& [n, w] : tracks) specs.emplace_back(Bytes(n), w);
    return tracks_testing::with_tracks(addclip_testing::empty48(), specs);
}

struct Ran {
    int status = -1;
    std::string out;
};
// A developer command's main run with its arguments, what it prints kept.
inline Ran run(const std::function<int(const std::vector<std::string>&)>& main, const std::string& name,
               std::vector<std::string> args) {
    args.insert(args.begin(), name);
    std::stringstream buf;
    std::streambuf* old = std::cout.rdbuf(buf.rdbuf());
    Ran r;
    try {
        r.status = main(args);
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.rdbuf(old);
    r.out = buf.str();
    return r;
}

// (fader, pan) of every track's strip, aux tracks included.
inline std::vector<std::pair<int, int>> faders(const Bytes& raw) {
    const ptxtree::Tree tree(ptxtree::unscramble(raw));
    const tracktable::Tracks t = tracktable::read_tracks(tree);
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i < t.tracks.size(); ++i) {
        const auto [vol, pan, panr] = stripvalues::strip_state(*t.strips[i], t.tracks[i].width, "track");
        out.emplace_back(vol, pan);
    }
    return out;
}

// The session with `edit` applied to the strip of track k (from 0), written back as stored.
inline Bytes with_strip(const Bytes& raw, std::size_t k, const std::function<void(ptxtree::Block&)>& edit) {
    ptxtree::Tree tree(ptxtree::unscramble(raw));
    edit(*tracktable::read_tracks(tree).strips.at(k));
    return tree.to_file_bytes();
}

// The session with one edit made in its tree, written back (sizes and offsets recomputed).
inline Bytes edited(const Bytes& raw, const std::function<void(ptxtree::Tree&)>& edit) {
    ptxtree::Tree t(ptxtree::unscramble(raw));
    edit(t);
    return t.to_file_bytes();
}

// A block's first part, a raw run.
inline ptxtree::Raw* run0(ptxtree::Block* b) { return b->parts.at(0).raw(); }

// The first block of the content type at or below b, depth first; none when there is none.
inline ptxtree::Block* below(ptxtree::Block* b, int ctype) {
    ptxtree::Block* found = nullptr;
    blocks::descend(b, [&](ptxtree::Block* x) {
        if (x->ctype == ctype) found = x;
        return found == nullptr;
    });
    return found;
}

// The main output of an audio strip, and its child blocks of one content type.
inline ptxtree::Block& main_output(ptxtree::Block& strip) {
    return *blocks::kids(strip.parts.at(0).block(), 0x260d).at(0);
}

}  // namespace strip_testing
