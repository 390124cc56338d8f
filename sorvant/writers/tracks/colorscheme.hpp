#pragma once
// The session's default colour codings (Preferences > Display > Color Coding): the track
// coding and the clip coding, bytes 0 and 2 of the run after the 0x2011 record of the one
// top-level 0x20a2 block.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace colorscheme {

using common::Bytes;
using common::BytesView;

// Coding number -> Pro Tools' name.
inline const std::array<std::string, 8> NAMES = {"None",         "Tracks and MIDI Channels", "Tracks and MIDI Devices",
                                                 "Groups",       "Track Type",               "Track Color",
                                                 "Marker Locations", "Clip List Color"};
inline constexpr std::array<int, 5> TRACK_MENU = {0, 1, 2, 3, 4};
inline constexpr std::array<int, 7> CLIP_MENU = {0, 1, 2, 3, 5, 6, 7};

// (track coding, clip coding) as stored, not checked against the enum.
std::pair<int, int> read(BytesView raw);
// Both codings set; refuses (the toolkit's refusal) a value off its menu, a stored value off
// the enum, a session without the one coding block of its shape.
std::pair<Bytes, std::vector<std::string>> set_schemes(BytesView raw, int track, int clip);
// The same on bytes handed over: they become the plain bytes the writer's tree views, and no
// copy of the session is made but the one written.
std::pair<Bytes, std::vector<std::string>> set_schemes(Bytes&& raw, int track, int clip);
// The track coding None and the clip coding `clip` (a value of the enum, not checked against a menu).
std::pair<Bytes, std::vector<std::string>> set_none(BytesView raw, int clip = 5);

// The session as written, plain, and the tree a parse of those bytes gives, its runs viewing them.
struct Written {
    Bytes plain;
    std::shared_ptr<ptxtree::Tree> tree;
    // Where the tree is handed on edited, not written (and `plain` empty): reads the codings
    // from the tree of what the writer after it wrote, and refuses where they are not those set.
    std::function<void(const ptxtree::Tree&)> back;
};
// The same, the session handed on as `written` rather than stored: the writer after it writes
// on that reading, never parsing the session again. Returns the log.
std::vector<std::string> set_schemes(Bytes&& raw, int track, int clip, Written& written);
// The same on a parse of the session handed over and edited in place, handed on unwritten as
// `written.tree` with its read-back as `written.back`: the writer after it writes the session
// once for both. The bytes the tree views are the caller's to keep till then.
std::vector<std::string> set_schemes(std::shared_ptr<ptxtree::Tree>&& tree, int track, int clip, Written& written);

// The command line: IN.zud OUT.zud TRACK CLIP, or --read FILE.zud.
int main(const std::vector<std::string>& argv);

}  // namespace colorscheme
