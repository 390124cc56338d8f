#pragma once
// The item reader's small computations: stretch markers and the file place they map a take
// place to, take volume envelope points, render names, warp maps, the passes of looped
// items, clip gains, and what this build can decode.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "sorvant/project/sorvant.hpp"
#include "sorvant/writers/clips/setelastic.hpp"

namespace sorvant::item {

// A stretch marker: its numbers in order (place in take time, place in the file, and an
// optional slope), seconds.
using Marker = std::vector<double>;

// The markers of a take's SM lines: each line's tokens with one "+" after the last, a group
// closed at each "+"; an empty group gives no marker.
std::vector<Marker> markers_of(const std::vector<Tokens>& sm_lines);
// A marker that holds more than two numbers holds a slope.
bool has_slope(const Marker& m);
// Some two neighbouring markers do not rise strictly in place and in the file.
bool not_rising(const std::vector<Marker>& mk);
// Markers that repeat the one before them (place and file place within 1e-9, neither with a
// slope), dropped: the markers kept and how many were dropped. Every marker holds two numbers.
std::pair<std::vector<Marker>, int> without_repeats(const std::vector<Marker>& mk);
// The file place (seconds) that take place p maps to under the markers.
double at(const std::vector<Marker>& mk, double p);

// The points of a take volume envelope in time order; refuses a point of fewer than two
// values with the item's place and the envelope named.
Points envelope_points(const Node& env, std::string_view where);
// Some point has a shape other than 0 and 1.
bool curved(const Points& pts);

// The k-th numbered name of a stem, as the session numbers a name that is taken: "Kick-01".
std::string numbered(const std::string& stem, long long k);
// The first stem from `first`, then first + "2", "3" ... that no record's stem equals,
// letter case ignored.
std::string free_stem(const common::OrderedMap<std::string, FileRec>& files, const std::string& first);
// The name of a new loop file of the file of `key` whose stem is `stem`.
std::string loop_stem(const common::OrderedMap<std::string, FileRec>& files, const std::string& key,
                      const std::string& stem);

// The warp map of a stretched pass: its start, the inner markers shifted by the pass's
// source offset, and its end.
std::vector<std::pair<std::int64_t, std::int64_t>> warp_map(std::int64_t soffs,
                                                            const std::vector<std::pair<std::int64_t, std::int64_t>>& inner,
                                                            std::int64_t length, std::int64_t span);

// One clip a pass through the file of a looped item at its own speed; frames > 0.
std::vector<Pass> loop_passes(std::int64_t pos, std::int64_t soffs, std::int64_t length, std::int64_t frames);
// One stretched clip a pass of a looped item at a plain rate; frames > 0, rate > 0.
std::vector<Pass> stretched_loop_passes(std::int64_t pos, std::int64_t soffs, std::int64_t length, std::int64_t slen,
                                        std::int64_t frames, double rate);

// The clip gain of an amplitude factor: (exact level in dB, level in tenths of a dB).
std::pair<double, double> clip_gain(double factor);
// A pitch shift as whole semitones and cents, each rounded half to even.
using setelastic::split_pitch;

// What a take of a channel mode other than normal plays of its file, by the mode's whole
// part: REAPER's reverse stereo (1), mono downmix (2), left (3) and right (4), and its modes
// of one channel or one pair of channels of a wider file above them.
std::string channel_mode_play(double mode);

// The source kinds a decoder is known for.
bool decodable_kind(std::string_view kind);

}  // namespace sorvant::item

namespace sorvant {
// Whether compressed audio (FLAC, Ogg Vorbis, Opus, MP3) can be decoded by this build.
bool decoder_available();
}  // namespace sorvant
