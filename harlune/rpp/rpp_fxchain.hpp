#pragma once
// The effect chain of a track: each Pro Tools insert as the REAPER build of its plug-in with
// its converted state and parameter envelopes, as REAPER stand-ins for Avid's Trim and stock
// plug-ins, or as a named, bypassed placeholder that keeps the chain order; one outcome
// record per insert; the tallies the report prints; and the --dump-corpus files.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "harlune/plugins/pluginrows.hpp"
#include "harlune/rpp/rpp_stock.hpp"
#include "harlune/rpp/rpp_text.hpp"

namespace zud {

struct Conversion;

// The report's tallies of the effect chains of one conversion (plug-in display name -> count
// in the maps unless said otherwise). Plug-ins not recognized are counted in the project
// state's not_recognized_plugins, placeholders in its placeholder_slots and unknown_slots,
// the targets whose parameter names were wanted in the conversion's wanted_param_lines.
struct FxChainTallies {
    std::map<std::string, std::uint32_t> seen, left_out, without_settings;
    std::uint32_t skipped_bypassed_fx = 0, avid_kept_named = 0, trim_wide_tracks = 0, trim_volume_slots = 0,
                  trim_polarity_both = 0, trim_polarity_one = 0, trim_polarity_off = 0, bypassed_fx_written = 0,
                  inactive_fx_written = 0, offline_fx_written = 0;
    std::map<std::string, std::string> missing_plugins, missing_left_out;  // display name -> the row's target
    std::map<std::string, std::uint32_t> aax_only_plugins;
    std::map<std::string, std::string> aax_only_notes;
    std::map<std::string, std::uint32_t> aax_only_flags;
    // Of the AAX-only inserts, those with a REAPER stand-in that --no-stand-ins left named.
    std::map<std::string, std::uint32_t> stand_ins_declined;
    // AAX-only inserts, and those of them left out rather than kept as named slots.
    std::uint32_t aax_slots_total = 0, aax_slots_dropped = 0;
    std::map<std::string, std::uint32_t> unrecognized_plugins;  // insert key -> inserts
    // Plug-ins placed offline whose VST3 identity the cache gives without its class id.
    std::set<std::string> vst3_entry_names;
    std::map<std::string, std::uint32_t> trim_standins;  // track -> its Trims written as Volume Adjustment
    // Parameter automation.
    std::uint32_t bypass_lanes_dropped = 0, lanes_by_own_id = 0, lanes_by_name = 0, lane_points_written = 0;
    std::map<std::string, std::uint32_t> substitute_lanes_dropped;  // substitute name -> lanes
    std::map<std::string, std::uint32_t> assign_lanes;              // target (or signature) -> lanes
    std::map<std::string, std::uint32_t> default_plugin_lanes;      // target (or signature) -> lanes
    // FXID texts written so far: every effect id in the project is unique.
    std::set<std::string> fxids;
    bool dump_warned = false;
    // The stand-ins for Avid's stock plug-ins, with their fit cache.
    StockTallies stock;
};
// The conversion's tallies: made on first use; a conversion without them reads empty ones.
FxChainTallies& fx_tallies(Conversion& s);
const FxChainTallies& fx_tallies(const Conversion& s);

// The track's effect chain under tag ("FXCHAIN" or "MASTERFXLIST"); the slots written, 0
// when no chain block with slots was written. With mark_last, the last slot that is not a
// placeholder carries "PINFLAGS 1".
int write_fx_chain(Conversion& s, RppOut& out, const std::string& track, const char* tag, bool mark_last = false);
// A chain block without slots when the track needs one (polarity slot or surround panner).
void write_empty_fx_chain(Conversion& s, RppOut& out, const std::string& track, const char* tag);
// The slot that carries a track's one-sided Trim polarity at the head of its chain.
void write_track_polarity_slot(Conversion& s, RppOut& out, const std::string& track);

// Counts the insert's automation lanes with points that a stand-in does not carry.
void count_substitute_lanes(Conversion& s, const InsertRecord& insert, const std::string& name);
// The parameter envelopes of a plug-in written with its settings.
void write_plugin_lanes(Conversion& s, RppOut& out, const InsertRecord& insert, const PluginRow* row);
// An FXID text for the seed that no effect of the project has yet.
std::string unique_fxid(Conversion& s, std::uint32_t seed);
// The file-name form of a signature for --dump-corpus: letters, digits, "-" and "_" kept,
// every other byte "_".
std::string corpus_file_sig(const std::string& sig);

}  // namespace zud
