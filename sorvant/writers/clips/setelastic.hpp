#pragma once
// Elastic Audio: stretch maps and pitch shifts of clip records (the 0x2636 block read and
// made, a plain part's record stretched, the pitch fields of its 48-byte run), the Elastic
// Audio plug-in of a track's strip (its two 0x251a, the strip's 0x200b tail, the session's
// plug-in type list 0x1018), the read-back of both, and the developer's command line. A shift
// in semitones is split into whole semitones and cents by split_pitch, which the item reader
// shares.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace setelastic {

using common::Bytes;
using ptxtree::Block;

// The map identifier that begins every 0x2636 run, and the four bytes after it.
extern const Bytes GUID;
extern const Bytes HEAD;

// A node of a map: (place, how far into the file from the map's origin).
using Node = std::pair<std::int64_t, std::int64_t>;

// A new 0x2636 for a clip that plays `source` samples of its file from `origin` over
// `played` samples, with `inner` nodes (place from the clip's start, file sample from the
// origin) between its ends.
std::unique_ptr<Block> map_block(std::int64_t origin, std::int64_t source, std::int64_t played,
                                 const std::vector<Node>& inner = {});
// (origin, nodes) of a map whose places are samples; none for any other form.
std::optional<std::pair<std::int64_t, std::vector<Node>>> read_map(const Block& b);
// Puts the map into a plain part's 0x2628 (the record as the part clip writer makes it).
Block& stretch(Block& clip, std::int64_t origin, std::int64_t source, std::int64_t played,
               const std::vector<Node>& inner = {});

// A pitch shift as whole semitones and cents, each rounded half to even.
std::pair<long long, long long> split_pitch(double p);
Block& set_pitch(Block& clip, std::int64_t semis, std::int64_t cents);
// (semitones, cents) from the 48-byte run after the record's 0x2628; none for another form.
std::optional<std::pair<std::int32_t, float>> read_pitch(const Block& clip);

// ---- the Elastic Audio plug-in of a track --------------------------------------------------

// The plug-ins taught: name to (the state of its 0x252c, its 0x1017 type entry), hex.
struct Plug {
    const char* state;
    const char* type;
};
extern const std::map<Bytes, Plug> PLUGS;
// elastiquePRO's formant correction entry "l_c001" with the value 1, and its state with the
// value 0.
extern const char* const L_C001;
const std::string& formant_off();

// The strip's one 0x200b and the place in its parts of the run after its one 0x200a.
std::pair<Block*, std::size_t> strip_tail(const Block& strip, const std::string& what);
// The name of the strip's Elastic Audio plug-in; none when Elastic Audio is off.
std::optional<Bytes> plug_of(const Block& strip, const std::string& what);

// One request: a track, a plug-in of PLUGS, and whether formants stay on (elastiquePRO only
// takes false).
struct Ask {
    Bytes track;
    Bytes plugin;
    bool formants = true;
};
// The Elastic Audio step: the new file bytes and the log.
std::pair<Bytes, std::vector<std::string>> set_elastic(common::BytesView raw_in, const std::vector<Ask>& asks);

// What a session holds of Elastic Audio: each audio track's plug-in (none off, "?" for a
// strip tail of another form) and each stretched clip record's map and pitch.
struct TrackPlug {
    Bytes name;
    std::optional<Bytes> plugin;
};
struct ClipMap {
    Bytes name;
    std::optional<std::int64_t> origin;  // origin, source and played are all set or none
    std::optional<std::int64_t> source;
    std::optional<std::int64_t> played;
    std::optional<std::pair<std::int32_t, float>> pitch;
};
std::pair<std::vector<TrackPlug>, std::vector<ClipMap>> read(common::BytesView raw);

// setelastic IN.zud OUT.zud TRACK Polyphonic|Varispeed|elastiquePRO, or setelastic --read FILE.zud
int main(const std::vector<std::string>& argv);

}  // namespace setelastic
