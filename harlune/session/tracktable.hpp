#pragma once
// The first reading stage after the session is loaded: the session tempo and tempo
// events (published as the tempo context of the tick and time conversions), the track
// table in session order, the buses that are not tracks, and the --list listing.
#include <cstdint>
#include <string>
#include <vector>

#include "harlune/session/console.hpp"
#include "harlune/session/decode.hpp"
#include "harlune/session/midichunks.hpp"
#include "harlune/session/scans.hpp"

namespace zud {

struct TempoContext;

struct TrackTables {
    double session_tempo = 120;
    std::vector<TempoPoint> tempo_events;  // empty for a single event
    std::vector<std::string> ptf_track_names;  // the model's tracks, then its MIDI tracks, repeats kept
    std::vector<std::string> track_table;
    std::int32_t name_scan_count = -1;  // the names the scan found, when the strip rows replaced them
    std::vector<std::string> bus_names;
};

// Tempo (option_tempo when above 0, else the session's with 120 as default), tempo events,
// the model's track names and the scanned track table. Sets the tempo context (which
// refers to tables.tempo_events: it is valid while tables lives).
void read_tempo_and_track_table(BytesView data, const SessionModel& model, double option_tempo, double rate,
                                TrackTables& tables, TempoContext& tempo);
// The strip rows' display names replace the scanned table when all are non-empty and
// distinct and differ from it.
void take_strip_rows(const std::vector<std::string>& row_names, TrackTables& tables);
// The bus names found, less those equal to a track table name.
void take_bus_names(const std::vector<std::string>& found, TrackTables& tables);

// The --list text: tempo and rate, the track table, the buses and the model's names.
std::string track_listing(const TrackTables& tables, long long rate);

// The --dump-cc text: per MIDI chunk its note count, origin and controller streams.
std::string cc_dump(const std::vector<MidiChunkStreams>& chunks);

}  // namespace zud
