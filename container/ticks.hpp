#pragma once
// The session's tick timeline.
#include <cstdint>

namespace ptxtree {

// The stored place of the session start: a place in ticks counts from here.
inline constexpr std::int64_t TICK_ORIGIN = 1000000000000LL;
// Ticks a quarter note.
inline constexpr std::int64_t TICKS_PER_QUARTER = 960000;

}  // namespace ptxtree
