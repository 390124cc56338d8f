#pragma once
// What the insert planning pass shares with the branches of its kinds: the ten-insert budget,
// the reasons every branch may file, and the reason a plug-in that is not linear is refused for.
#include <cstddef>
#include <optional>
#include <string>

#include "sorvant/project/sorvant.hpp"

namespace sorvant::inserts {

inline constexpr std::size_t INSERT_BUDGET = 10;

inline const std::string NOT_MADE = "the track is not made, or is a MIDI track with no instrument";
inline const std::string AHEAD_OF_INST = "it sits ahead of the track's instrument, where no sound reaches it";
inline const std::string TEN_INSERTS = "a Pro Tools track holds ten inserts";
// How the reason of a plug-in whose saved state could not be read begins.
inline const std::string NOT_READ = "its settings were not read";

inline bool has_why(const Insert& q) { return q.why && !q.why->empty(); }

// Why a plug-in that plays one track only is not written: its own why, no track, several
// tracks (with `several`), its place ahead of the instrument, or the ten inserts used; none
// where it can be written.
std::optional<std::string> shared_reason(const Plan::InsertPass& p, const Insert& q, const std::string& several);

}  // namespace sorvant::inserts
