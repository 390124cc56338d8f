#pragma once
// The mute writer: the three bytes of an audio strip's main output that hold its mute (+5 and
// +91 of the level record, +26 of the mute lane), written together by a session tool step,
// read for every track, and the developer's command line.
#include <array>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/stripvalues.hpp"

namespace trackrows {
class Small;
}

namespace setmute {

using common::Bytes;
using common::BytesView;

inline constexpr std::size_t RUN_1029 = 279;
inline constexpr std::pair<std::size_t, std::size_t> AT_1029{5, 91};
inline constexpr std::size_t RUN_260A = 30;
inline constexpr std::size_t AT_260A = 26;
inline constexpr std::array<int, 9> SHAPE_260D = stripvalues::SHAPE_260D;

// The three places, (run, offset) in the order +5, +91, the mute lane's +26, and the mute
// they all hold (0 or 1).
struct Fields {
    std::array<std::pair<ptxtree::Raw*, std::size_t>, 3> places{};
    int value = 0;
};
// `holder` is the block that holds the main output (an audio strip's 0x261b, an instrument
// strip itself); strip_fields takes a strip whose first part is that block.
Fields fields_of(const ptxtree::Block& holder, const std::string& what);
Fields mute_fields(const ptxtree::Block& strip, const std::string& what);

using Want = std::pair<Bytes, bool>;  // (name bytes, muted)
std::pair<Bytes, std::vector<std::string>> set_mutes(BytesView raw_in, const std::vector<Want>& wants);

struct State {
    Bytes name;
    int width = 1;
    bool muted = false;
    bool operator==(const State&) const = default;
};
std::vector<State> read_mutes(BytesView raw);
// The same from the reader of a session already parsed.
std::vector<State> read_mutes(const trackrows::Small& S);
// "(b'Dry', 1, True)": a state as the read-back prints it.
std::string state_text(const State& s);

int main(const std::vector<std::string>& argv);

}  // namespace setmute
