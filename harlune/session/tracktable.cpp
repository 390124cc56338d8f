/*
 * Settles the tempo and the list of track names that later stages work with, and formats two text
 * listings. read_tempo_and_track_table fills TrackTables first; take_strip_rows may then replace
 * the scanned names, and take_bus_names filters against whichever table stands at that moment, so
 * it belongs after both. track_listing prints the outcome, while cc_dump depends only on the MIDI
 * chunks passed to it.
 */
#include "harlune/session/tracktable.hpp"

#include <map>
#include <set>
#include <unordered_set>

#include "common/text.hpp"
#include "harlune/session/console.hpp"
#include "harlune/session/sends.hpp"
#include "harlune/session/strips.hpp"
#include "harlune/session/warp.hpp"

namespace zud {

void read_tempo_and_track_table(BytesView data, const SessionModel& model, double option_tempo, double rate,
                                TrackTables& tables, TempoContext& tempo) {
    tables.session_tempo = option_tempo > 0 ? option_tempo : find_tempo(data, 120.0);
    tables.tempo_events.clear();
    find_tempo_map(data, tables.tempo_events);
    // A single event is no tempo change, so the list is emptied and session_tempo alone holds.
    if (tables.tempo_events.size() == 1) tables.tempo_events.clear();
    // The context points at the vector inside this very tables object; a copy of tables does not
    // take the context with it.
    tempo = TempoContext{&tables.tempo_events, tables.session_tempo, rate};

    tables.ptf_track_names.clear();
    for (const Track& t : model.tracks) tables.ptf_track_names.push_back(t.name);
    for (const Track& t : model.midi_tracks) tables.ptf_track_names.push_back(t.name);
    // The model's names have to be gathered by now, since the scan is given them along with the
    // data.
    find_track_table(data, tables.ptf_track_names, tables.track_table);
    tables.name_scan_count = -1;
}

void take_strip_rows(const std::vector<std::string>& rows, TrackTables& tables) {
    if (rows.empty()) return;
    std::unordered_set<std::string> seen;
    // All or nothing: one empty or repeated row name leaves the scanned table as it was.
    for (const std::string& r : rows)
        if (r.empty() || !seen.insert(r).second) return;
    if (rows == tables.track_table) return;
    // Must come before the assignment, which would lose the old size. Two scanned names replaced
    // by three rows give a count of 2.
    tables.name_scan_count = static_cast<std::int32_t>(tables.track_table.size());
    tables.track_table = rows;
}

void take_bus_names(const std::vector<std::string>& found, TrackTables& tables) {
    const std::unordered_set<std::string> tracks(tables.track_table.begin(), tables.track_table.end());
    tables.bus_names.clear();
    for (const std::string& b : found)
        if (!tracks.count(b)) tables.bus_names.push_back(b);
}

std::string track_listing(const TrackTables& t, long long rate) {
    std::string out = common::cfmt("\n  tempo %g BPM, %lld Hz\n\n  session track table (%d):\n", t.session_tempo, rate,
                                   static_cast<int>(t.track_table.size()));
    for (std::size_t k = 0; k < t.track_table.size(); ++k) out += common::cfmt("    %2d  %s\n", static_cast<int>(k), t.track_table[k].c_str());
    out += common::cfmt("\n  buses (%d): ", static_cast<int>(t.bus_names.size()));
    for (const std::string& b : t.bus_names) out += b + " | ";
    // The ordered set both removes repeats and sorts, so this part of the listing is alphabetical,
    // unlike the track table, which keeps its order.
    const std::set<std::string> distinct(t.ptf_track_names.begin(), t.ptf_track_names.end());
    const std::unordered_set<std::string> table(t.track_table.begin(), t.track_table.end());
    out += common::cfmt("\n\n  libptformat track names (%d unique):\n", static_cast<int>(distinct.size()));
    for (const std::string& n : distinct)
        out += common::cfmt("    %-34s %s\n", n.c_str(), table.count(n) ? "" : "<- not in table");
    return out;
}

std::string cc_dump(const std::vector<MidiChunkStreams>& chunks) {
    std::string out;
    int streams = 0, events = 0;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const MidiChunkStreams& c = chunks[k];
        out += common::cfmt("chunk %-3d notes %-5u origin %llu\n", static_cast<int>(k), c.note_count,
                            static_cast<unsigned long long>(c.origin));
        std::map<int, int> counts;  // kind * 256 + controller number (controllers only)
        // The number is part of the key for controllers only, so all pitch bend points of a chunk
        // fall into one stream. CC 7 and CC 64 stay apart. Splitting the key again below works
        // while numbers stay under 256.
        for (const MidiControlPoint& p : c.controls) ++counts[p.kind * 256 + (p.kind == MIDI_CONTROLLER ? p.number : 0)];
        for (const auto& [key, count] : counts) {
            const int kind = key >> 8;
            const std::string name = kind == MIDI_PITCH_BEND  ? std::string("pitch bend")
                                     : kind == MIDI_AFTERTOUCH ? std::string("aftertouch")
                                                               : common::cfmt("CC %03d", key & 0xff);
            out += common::cfmt("    %-16s count %d\n", name.c_str(), count);
            ++streams;
            events += count;
        }
    }
    out += common::cfmt("%d chunks, %d streams with data, %d events\n", static_cast<int>(chunks.size()), streams, events);
    return out;
}

}  // namespace zud
