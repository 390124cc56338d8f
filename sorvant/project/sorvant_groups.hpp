#pragma once
// The groups, VCAs and fader trims planner's tables: Avid Trim's measured gain words and the
// split of a gain over several Trims in a row, and the link kinds of REAPER's group matrix.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvant {

// Avid Trim's measured points (dB, gain word), ascending; the first and last are its range.
inline constexpr std::array<std::pair<double, long long>, 6> TRIM_GAIN{{{-12.0, -161638556LL},
                                                                       {-6.0, 463923640LL},
                                                                       {-3.0, 778803940LL},
                                                                       {0.0, 1093684240LL},
                                                                       {3.0, 1635278356LL},
                                                                       {6.0, 2147483646LL}}};

// Trim's gain word for a gain in dB as four big-endian bytes; up to 0.05 dB beyond an end
// counts as that end; none outside.
std::optional<std::string> trim_gain_word(double db);

using TrimSplit = std::vector<std::pair<double, std::string>>;
// A gain as Trims in a row (gain in whole tenths, word), the larger parts first; none outside
// -48 to +24 dB or where a part has no word; empty for 0 dB.
std::optional<TrimSplit> trim_split(double db);

// The kinds written as attributes of a Pro Tools group: letter, lead word (the follow word
// is the next), name.
struct GroupAttr {
    char letter;
    int word;
    const char* name;
};
inline constexpr std::array<GroupAttr, 4> GROUP_ATTRS{{{'v', 0, "volume"},
                                                      {'m', 4, "mute"},
                                                      {'s', 6, "solo"},
                                                      {'a', 12, "automation mode"}}};

// The kinds named and not written: first word, word count, name.
struct GroupOther {
    int word;
    int count;
    const char* name;
};
inline constexpr std::array<GroupOther, 8> GROUP_OTHER{{{2, 2, "pan"},
                                                       {8, 2, "record arm"},
                                                       {10, 2, "polarity"},
                                                       {14, 1, "volume, reversed"},
                                                       {15, 1, "pan, reversed"},
                                                       {16, 2, "width"},
                                                       {18, 1, "width, reversed"},
                                                       {19, 1, "\"do not lead when following\""}}};

// The session's limit of mix groups.
inline constexpr std::size_t GROUPS_MAX = 104;

}  // namespace sorvant
