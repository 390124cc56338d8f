#pragma once
// The session's Pan Depth: one byte of the top-level 0x1028 run (a code 1 to 4), read and set
// by a session tool step, and the gain of a centred mono track on each side of a stereo
// output at each depth, as Pro Tools plays it.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/playback/panlaw.hpp"

namespace setdepth {

using common::Bytes;
using common::BytesView;

using panlaw::CENTER;
// Key to code; NAMES is its inverse.
inline constexpr std::array<std::pair<std::string_view, int>, 4> DEPTHS = {{{"2.5", 1}, {"3.0", 2}, {"4.5", 3}, {"6.0", 4}}};
inline constexpr std::array<std::pair<int, std::string_view>, 4> NAMES = [] {
    std::array<std::pair<int, std::string_view>, 4> n{};
    for (std::size_t k = 0; k < DEPTHS.size(); ++k) n[k] = {DEPTHS[k].second, DEPTHS[k].first};
    return n;
}();
inline constexpr std::size_t AT = 109;
inline constexpr std::size_t RUN = 118;

using panlaw::center;

// The run that holds the byte: the first part of the one top-level 0x1028.
ptxtree::Raw* the_run(const ptxtree::Tree& tree);
std::string read_depth(BytesView raw);
std::string read_depth(const ptxtree::Tree& tree);
std::pair<Bytes, std::vector<std::string>> set_depth(BytesView raw_in, std::string_view depth);

int main(const std::vector<std::string>& argv);

}  // namespace setdepth
