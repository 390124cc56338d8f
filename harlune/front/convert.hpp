#pragma once
// The conversion routine: one Pro Tools session into one REAPER project. This part holds
// its start, the refusals, the loading at the session's rate, the media list and the
// damage check; the stages and the project writer follow.
#include <cstdint>

#include "common/bytes.hpp"
#include "harlune/session/console.hpp"
#include "harlune/stages/options.hpp"

namespace zud {

struct Conversion;

inline constexpr int CONVERTED = 0;
inline constexpr int REFUSED = 1;

// Converts the session that options names. With a result record the console text and the
// report text are kept in it; with a progress receiver the stages report to it and the
// refusals add the short lines the application reads.
int convert_session(const Options* options, ConversionResult* result, duzeza::Progress* progress);
// The same in the conversion s, fresh when it starts but for its console, which the caller
// sets; s keeps the run's state, tallies and problem for the caller afterwards.
int convert_session(Conversion& s, const Options* options, ConversionResult* result, duzeza::Progress* progress);

// Truncation and damage of the unscrambled bytes.
struct Damage {
    std::uint64_t furthest_end = 0;  // the furthest end of a complete block
    bool walked = false;             // the chain of blocks was walked (the furthest end is the end)
    std::uint64_t stop = 0;          // where that walk stopped
};
Damage find_damage(common::BytesView bytes);
// "incomplete", "damaged" or "none".
const char* damage_word(const Damage& d, std::uint64_t length);

}  // namespace zud
