#pragma once
// An item as the session writes it, the clip it makes, its fades and alternate takes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "common/boxed.hpp"
#include "sorvant/project/sorvant_clips.hpp"

namespace sorvant {

// An item as the session writes it. What few items hold is boxed: a record is made for
// every take of every item.
struct ItemRec {
    std::string label;
    std::int64_t src = 0;  // first sample of the file it plays
    std::int64_t len = 0;  // samples on the track
    std::int64_t pos = 0;  // place on the track
    std::optional<std::int64_t> slen;
    std::vector<std::pair<std::int64_t, std::int64_t>> inner;
    double pitch = 0.0;
    std::string file;  // key of its file record
    int channels = 1;
    // The take a take lane's clip comes from: its place among its item's other takes, from 1
    // (0: none), and its item's take record.
    std::uint32_t take = 0;
    bool mute = false;
    bool whole = false;  // the clip plays its whole file unchanged
    bool lock = false;
    // A stereo clip of two mono files (file_r the right channel's file, parts_lr the names of
    // the two channel clips).
    bool split = false;
    bool paired = false;  // made of two halves x.L and x.R
    std::uint64_t take_of = 0;
    std::string where;  // the item's place text
    std::string asked;  // the item's name as the project gives it
    common::Boxed<std::string> movie;  // the video file an item of a movie plays
    // The rest of the item reader's clip record.
    common::Boxed<AraRef> ara;
    double tpan = 0.0;
    common::Boxed<std::vector<std::pair<std::int64_t, std::int64_t>>> wmap;  // warp map of a stretched clip
    std::int64_t wpos = 0;  // the place wmap counts from
    std::optional<double> gain;  // dB
    common::Boxed<ClipGainEnv> cgenv;
    common::Boxed<ClipColor> color;
    common::Boxed<ItemFade> fin, fout;
    // Samples of the item past the clip's end where REAPER plays silence: the item ran past its
    // file's end without looping and the clip ends with the file.
    std::int64_t past = 0;
    // The overlap planner's crossfade marks: the samples at the clip's start under the crossfade
    // from the clip before, and the crossfade into the clip after.
    std::int64_t xin = 0;
    common::Boxed<XMark> xout;
    std::vector<DrawnFade> cgfades;  // the fade planner's fades for the clip gain line
    common::Boxed<std::string> file_r;
    common::Boxed<std::pair<std::string, std::string>> parts_lr;
    common::Boxed<std::string> tick;  // the track's name on a tick-based track
    common::Boxed<std::vector<std::pair<std::int64_t, double>>> gline;  // clip gain line: (sample, dB)
};

// What sets a clip apart beyond its part of the file: texts, numbers and nones in order,
// numbers compared by value. Empty when there is nothing further.
using ClipMark = std::vector<std::variant<std::monostate, std::string, double>>;
// One clip of the session: its file (path in lower case with its render marks), where in
// the file it begins, its length, its gain when not 0, and what further sets it apart.
struct ClipKey {
    std::string file;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::optional<double> gain;
    ClipMark mark;
    bool operator==(const ClipKey&) const = default;
    bool operator<(const ClipKey& o) const {
        return std::tie(file, start, length, gain, mark) < std::tie(o.file, o.start, o.length, o.gain, o.mark);
    }
};

// A ClipKey's hash: of the parts that ClipKey's == compares (a gain of 0 and of -0 alike).
struct ClipKeyHash {
    std::size_t operator()(const ClipKey& k) const {
        std::size_t h = std::hash<std::string>()(k.file);
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<std::int64_t>()(k.start));
        mix(std::hash<std::int64_t>()(k.length));
        mix(k.gain ? std::hash<double>()(*k.gain) : 0x51ed27);
        for (const auto& m : k.mark) {
            mix(m.index());
            if (const auto* t = std::get_if<std::string>(&m)) mix(std::hash<std::string>()(*t));
            else if (const auto* d = std::get_if<double>(&m)) mix(std::hash<double>()(*d));
        }
        return h;
    }
};

struct FadeRec {
    std::string what;
    std::int64_t place = 0, pre = 0, total = 0;
    std::string shape;
};

struct AltRec {
    std::string name;
    std::vector<ItemRec> items;
    std::vector<FadeRec> fades;
};

}  // namespace sorvant
