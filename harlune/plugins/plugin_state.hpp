#pragma once
// A plug-in insert's saved state turned into the state form the chosen REAPER build (VST3,
// VST2 or CLAP) loads: FabFilter documents, XML programs, tagged chunk runs, zlib and text
// states, Kontakt states, value lists, and regions found without a tag. Nothing prints;
// what cannot be carried gives an empty result.
#include <cstdint>
#include <string>

#include "harlune/plugins/pluginrows.hpp"

namespace zud {

// The state in the row's build's form; empty when it cannot be carried. on_midi_track: the
// insert's track plays MIDI; count_switch: a MIDI trigger switched off here is counted (the
// state to be written) rather than a test run.
Bytes convert_plugin_state(PluginTables& t, const InsertRecord& insert, const PluginRow& row, BytesView session, bool on_midi_track,
                           bool count_switch);

// The float list of a value-list plug-in built from its AAX sub-records; empty when they do
// not have the layout.
Bytes list_from_chunk(const InsertRecord& insert, const PluginRow& row, BytesView session);
// In a run of chunks with 16-byte heads from `from`, the one tagged `tag`; 0 when none.
std::uint64_t find_cp_chunk(BytesView data, std::uint64_t from, std::uint64_t end, std::string_view tag);
// The parameter index that switches MIDI triggering, -1 for plug-ins without one.
int midi_trigger_index(const std::string& sig);
// A sub-record holding a UTF-16BE name of printable characters.
bool is_name_record(std::string_view bytes);

}  // namespace zud
