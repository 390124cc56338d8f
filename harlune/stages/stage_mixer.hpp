#pragma once
// The reading stages of a conversion after the session is loaded: tempo and track table,
// the mixer, send and insert scans, plug-in knowledge and REAPER's plug-in cache, the inserts
// of each track with Avid Trim and multi-mono instances, and the strip tables, send sides and
// strip widths.
#include "harlune/session/iopaths.hpp"
#include "harlune/stages/options.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

// Tempo, tempo events (published as the tempo context), track table, MIDI chunks and bus
// names into the state; prints the --dump-cc and --list texts. True when the run ends here.
bool tempo_and_track_table_stage(Conversion& s, const Options& o);
// Track mixes with their lanes, MIDI strips, send slots, inserts and plug-in types; the
// ZUD_DUMP_LANES dump.
void mixer_scans_stage(Conversion& s);
// The LANES lines of the dump for the mixer records that hold points.
std::string lanes_dump(const std::vector<TrackMix>& mixes);
// Learned plug-ins, parameter-name tables, REAPER's plug-in cache and the resolver.
void plugin_knowledge_stage(Conversion& s, const Options& o);
// Each insert tied to its track; Trim gains and polarities; multi-mono notes.
void inserts_stage(Conversion& s);
// Channel records, Elastic Audio strips, track colours, the mixer index, send sides and
// strips of an unrecognised width.
void strip_tables_stage(Conversion& s);
// The send sides from the send slots and I/O paths (step 5 of the strip tables stage).
void find_send_sides(Conversion& s, const std::vector<IoPath>& paths);
// The strips of an unrecognised width (step 6 of the strip tables stage).
void find_odd_widths(Conversion& s);

}  // namespace zud
