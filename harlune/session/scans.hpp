#pragma once
// Pattern scans of the unscrambled session: the application and version that saved it,
// the folder its path tree lists each audio file under, its track names in the session's
// own order, its tempo and its tempo map.
#include <map>
#include <string>
#include <vector>

#include "harlune/session/zudread.hpp"

namespace zud {

struct SavedBy {
    std::string application;
    std::string version;
    int major = -1;
};

// A tempo event: ticks after the origin 10^12 (960000 a quarter note) and BPM.
struct TempoPoint {
    double position = 0;
    double bpm = 0;
    bool operator==(const TempoPoint&) const = default;
};

// Maps each audio file name to the folder the path tree lists it under (the first stays).
void find_path_strings(BytesView data, std::map<std::string, std::string>& folders);
// Maps each audio file name to the path the path tree records for it, from its volume down:
// the volume's name, then its folders, then the file's name (the first stays). An entry whose
// parents do not lead to a volume, or lead round, records no path.
void find_recorded_paths(BytesView data, std::map<std::string, std::vector<std::string>>& paths);
// Fills the record from the header texts of the first 1024 bytes.
void find_saved_by(BytesView data, SavedBy& record);
// The session tempo by its fixed signature, or the default (only 20 < BPM < 400 is taken).
double find_tempo(BytesView data, double default_bpm);
// Replaces the list with the longest run of tempo points of the session's tempo blocks,
// when that run is longer than what the list holds.
void find_tempo_map(BytesView data, std::vector<TempoPoint>& list);
// A text that names a path, a path component or a media or session file.
bool looks_like_path(std::string_view text);
// The session's track names in its own order: the run of stored names that starts at the
// first known name. Leaves the list alone when no known name is found.
void find_track_name_run(BytesView data, const std::vector<std::string>& known, std::vector<std::string>& list);
// The session track table: the same run into an emptied list.
void find_track_table(BytesView data, const std::vector<std::string>& known, std::vector<std::string>& list);

}  // namespace zud
