#pragma once
// A track of 3 to 8 channels that plays one file: its clips, returns and bus.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sorvant/project/sorvant_item_records.hpp"

namespace sorvant {

// One clip of a wide file placed at each of its places: (name, first frame, length, places).
struct WidePart {
    std::string name;
    std::int64_t src = 0;
    std::int64_t len = 0;
    std::vector<std::int64_t> places;
    bool operator==(const WidePart&) const = default;
};
// A mono aux track that plays one channel of a wide track's bus: its name, the suffix of the
// one-channel path that feeds it, its pan (-100 to 100) and its fader (tenths of a dB).
struct WideReturn {
    std::string name;
    std::string suffix;
    int pan = 0;
    int fader = 0;
    bool operator==(const WideReturn&) const = default;
};
// Where a wide track outputs: the bus, or one of its sub-paths (then bus_id is the bus's id).
struct WideBus {
    std::size_t place = 0;
    std::string id;
    std::string name;
    std::optional<std::string> bus_id;
};
// An audio track of 3 to 8 channels that plays one file, one clip a channel at each place.
struct WideRec {
    int n = 0;
    std::string name;
    std::string where;
    int nch = 0;
    std::string file;    // key of its record in wide_files
    std::string format;  // the Pro Tools channel format
    std::vector<WidePart> parts;
    // Heard through two returns fed by a 5.1 or 7.1 bus; none: the track has no output.
    std::vector<WideReturn> returns;
    bool mute = false;
    double vol = 1.0;  // the track's fader, which the returns carry
    std::string sub;  // the bus path it outputs into: "" the whole bus
    bool ticks = false;
    std::optional<WideBus> bus;  // set by the session writer
    int amode = 1;  // the track's automation mode, where no audio track of it holds it
    // The returns' sends, one into each of those tracks (name, each return's receive level, muted,
    // REAPER's receive mode: 0 post-fader, else ahead of the returns' faders), and whether the
    // returns are written with no main output.
    struct Send {
        std::string to;
        double first = 1.0, second = 1.0;
        bool muted = false;
        std::optional<std::uint64_t> recv;  // the receive whose level and mute envelopes the sends carry
        int mode = 0;
    };
    std::vector<Send> sends;
    bool clear = false;
    // In a folder whose aux track takes it (its returns' sends into it are among the sends).
    std::optional<std::string> folder_aux;
};

}  // namespace sorvant
