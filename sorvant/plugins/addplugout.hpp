#pragma once
// The plug-in output writer: a multi-output instrument's extra stereo outputs routed to aux
// tracks. Each slot taken gets an "Aux K" path record in both I/O path lists, a place and an id
// in the two output tables of the instrument insert's last run, and the aux tracks fed by it
// have their input set to that path. With the rules check of a save Pro Tools wrote, and the
// addplugout command line.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace addplugout {

using common::Bytes;
using common::BytesView;
using ptxtree::Block;

inline const Bytes FIVE("\x01\x00\x00\x00\x00", 5);
inline const Bytes SIX("\x00\x00\x00\xff\xff\x00", 6);
// The AAX effect id of iZotope BreakTweaker, the plug-in of the reference save's "Aux 1".
inline const Bytes PLUG_NAME = "e BreakTweaker";
// The highest slot: an instrument has up to 32 extra stereo outputs.
inline constexpr int MAX_SLOT = 32;

// ---- the path record ----------------------------------------------------------------------------

// (first run, last run) of slot k's record with the path id pid.
std::pair<Bytes, Bytes> runs(int k, BytesView pid);
// A new path record of slot k, owned by the track of track-list id tid, naming the plug-in name.
std::unique_ptr<Block> record_block(int k, BytesView pid, BytesView tid, BytesView name = PLUG_NAME);
// The 16-byte id that the track list gives the one track named `name`.
Bytes list_id(const ptxtree::Tree& tree, BytesView name);
// The AAX effect id of the plug-in type entry named `shown`, where one is acceptable.
std::optional<Bytes> effect_id(BytesView plain, const std::string& shown);
// The plug-in name for the owner records: SORVANT_PLUGOUTNAME, the effect id, or shown itself.
Bytes short_name(const std::string& shown, BytesView plain = {});

// ---- the path lists and the output tables ----------------------------------------------------

struct Lists {
    std::vector<Block*> first, outs, second;
};
// The one top-level 0x1022 split into its three lists, in either form.
Lists layout(const ptxtree::Tree& tree);
// The 0x2613 of the track's instrument insert: the first insert of the strip's first insert
// list whose plug-in type is named `shown`, else its first insert; with its member's place.
struct InsertAt {
    Block* settings = nullptr;
    int member = 0;  // 0 for slot a
};
InsertAt insert_tail_block(const ptxtree::Tree& tree, Block* strip, const std::optional<std::string>& shown = std::nullopt);
// The plain 326-byte run with both output tables filled in.
Bytes multi_tail(BytesView t, const std::map<int, std::uint32_t>& places, const std::map<int, Bytes>& ids);

// ---- the writer ---------------------------------------------------------------------------------

using Log = std::vector<std::string>;
using Outs = std::vector<std::pair<std::int64_t, Bytes>>;
// The session with the instrument of `track` feeding the aux tracks of `outs`; raw_in unchanged.
std::pair<Bytes, Log> add_outputs(BytesView raw_in, BytesView track, const Outs& outs,
                                  const std::optional<std::string>& shown = std::nullopt);

// What a written session holds of plug-in outputs: each path and each aux input naming one.
struct PathBack {
    Bytes name;
    Bytes id;
    Bytes owner;  // the owner record's track id
};
struct InputBack {
    Bytes aux;
    Bytes name;
    Bytes id;
    unsigned feed = 0;  // 6 for a plug-in output path
};
struct Readback {
    std::vector<PathBack> paths;
    std::vector<InputBack> inputs;  // every aux track's input, in track order
    // per track with a filled insert run: (track name, slot -> place, slot -> id)
    std::vector<std::tuple<Bytes, std::map<int, std::uint32_t>, std::map<int, Bytes>>> tables;
};
Readback read_back(BytesView raw);

// ---- the rules check and the command line ------------------------------------------------------

bool check(const std::string& path);
int main(const std::vector<std::string>& argv);

}  // namespace addplugout
