#pragma once
// REAPER stock effects in the slot of an Avid stock plug-in: EQ3 7-Band and 1-Band as ReaEQ
// (with Simple 1-Pole Filter blocks for first-order parts), Dyn3 Compressor/Limiter as
// ReaComp, Dyn3 Expander/Gate as ReaGate or a downward expander, Channel Strip as the run of
// channel-strip substitutes; each behind a polarity JS when its polarity switch is on.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "common/eqfit.hpp"
#include "harlune/session/records.hpp"
#include "harlune/session/zudread.hpp"

namespace zud {

using common::EqFitCache;

// What the effect chain writer knows of the insert's place.
struct StockContext {
    double session_rate = 48000;  // 48000 is used when not positive
    std::int32_t bypass_mode = 0;  // 1 with --offline-bypassed-fx
    bool keyed = false;            // the insert's side-chain key input is wired
    int key_pair_offset = 0;       // channel-pair offset of that key input
    int track_channels = 2;        // channels of the track whose chain is written
    // The FXID text of a number; guid_text when unset.
    std::function<std::string(std::uint32_t)> fxid_text;
};

// The report's tallies of the substitutes, and the EQ3 fit cache of the run.
struct StockTallies {
    std::uint32_t avid_substitutes = 0;
    std::map<std::string, std::uint32_t> avid_substitute_names;
    std::map<std::string, std::uint32_t> substitute_notes;
    std::uint32_t eq3_fitted_bands = 0, eq3_extra_bands = 0, first_order_filters = 0;
    double eq3_worst_fit_db = 0;
    EqFitCache eq_fit_cache;
};

// The name of an Avid stock plug-in that has REAPER stand-ins; nullptr for other signatures.
const char* avid_plugin_name(const std::string& sig);
// label + " (" + name + ")".
std::string slot_label(const std::string& label, const char* name);

// The effect-block text (six-space indentation) that stands in the slot of an Avid stock
// plug-in insert ("Digi47e3", "Digi1be3", "Digidn3c", "Digidn3e", "AVIDChSt"), the last
// effect with "PINFLAGS 1" when last; empty when nothing is written (another signature, or a
// Channel Strip whose parameters cannot be read). The caller has checked that the insert
// qualifies (its count of control values, or the Channel Strip's parameter names).
std::string write_avid_substitute(const InsertRecord& insert, BytesView session, bool last, const StockContext& context,
                                  StockTallies& tallies);

}  // namespace zud
